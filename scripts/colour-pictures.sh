#!/bin/bash
# Renders the pictures of the colour tools in docs/ with the program's own tools: the
# virtual module's room scene (a person, a radiator and a mug of hot tea) recorded by
# korvale-sim, replayed by korvale-replay into 512 x 384 pictures, and put side by side
# as PNG by ffmpeg.
#
#   bash scripts/colour-pictures.sh [BIN_FOLDER] [OUT_FOLDER]   (build/bin, docs)
#
# docs/histogram-range.png  the same frame with the automatic min/max range (left) and
#                           the histogram range (right), Iron palette
# docs/palettes.png         the histogram range in Iron, Rainbow HC, White hot (top),
#                           Black hot, Arctic, Lava (bottom)
set -euo pipefail
bin=${1:-build/bin}
out=${2:-docs}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 3.5 s into the walk the person stands in the middle of the room.
"$bin/korvale-sim" --record "$tmp/room.bin" --frames 24 --scene room --noise 0.1 --seed 7 --no-pacing \
  >/dev/null
frame=frame_00023.ppm
replay() {  # FOLDER OPTIONS...
  local dir=$1
  shift
  "$bin/korvale-replay" --ppm "$tmp/$dir" "$@" "$tmp/room.bin" >/dev/null
}
replay auto --palette iron --auto
replay hist --palette iron --range histogram
for p in iron rainbow-hc white-hot black-hot arctic lava; do
  replay "$p" --palette "$p" --range histogram
done

ffmpeg -loglevel error -y -i "$tmp/auto/$frame" -i "$tmp/hist/$frame" \
  -filter_complex "[0][1]hstack=inputs=2" -frames:v 1 "$out/histogram-range.png"
ffmpeg -loglevel error -y \
  -i "$tmp/iron/$frame" -i "$tmp/rainbow-hc/$frame" -i "$tmp/white-hot/$frame" \
  -i "$tmp/black-hot/$frame" -i "$tmp/arctic/$frame" -i "$tmp/lava/$frame" \
  -filter_complex "[0]scale=256:192[a];[1]scale=256:192[b];[2]scale=256:192[c];\
[3]scale=256:192[d];[4]scale=256:192[e];[5]scale=256:192[f];\
[a][b][c][d][e][f]xstack=inputs=6:layout=0_0|w0_0|w0+w1_0|0_h0|w0_h0|w0+w1_h0" \
  -frames:v 1 "$out/palettes.png"
echo "wrote $out/histogram-range.png and $out/palettes.png"
