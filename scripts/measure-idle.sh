#!/usr/bin/env bash
# Measures what an idle window costs: starts PROGRAM (default build/bin/korvale) on a
# virtual X server, lets it settle, then reads its CPU time and its threads' context
# switches (each a wake-up) from /proc over SECONDS (default 20).
# Usage: measure-idle.sh [PROGRAM] [SECONDS]     (needs xvfb-run)
set -euo pipefail
program=${1:-build/bin/korvale}
seconds=${2:-20}
[ -x "$program" ] || { echo "measure-idle: no program at $program" >&2; exit 2; }

if [ -z "${KORVALE_MEASURE_INSIDE:-}" ]; then
    KORVALE_MEASURE_INSIDE=1 exec xvfb-run -a -s "-screen 0 1600x900x24" "$0" "$program" "$seconds"
fi

"$program" >/dev/null 2>&1 &
pid=$!
sample() {
    local cpu switches=0 t
    cpu=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    for t in /proc/"$pid"/task/*; do
        switches=$((switches + $(awk '/ctxt_switches/ {s += $2} END {print s}' "$t/status")))
    done
    echo "$cpu $switches"
}
sleep 5  # start-up done, the first tick and the rates' first report past
read -r cpu0 sw0 < <(sample)
sleep "$seconds"
read -r cpu1 sw1 < <(sample)
kill "$pid"
wait "$pid" 2>/dev/null || true
awk -v c="$((cpu1 - cpu0))" -v s="$((sw1 - sw0))" -v t="$(getconf CLK_TCK)" -v d="$seconds" \
    'BEGIN { printf "cpu %.2f %% of one core, %.1f wake-ups per second (over %d s)\n", 100 * c / t / d, s / d, d }'
