#!/usr/bin/python3
"""Opens korvale-replay's exports with the programs their users open them with (GDAL's
gdalinfo and gdallocationinfo, tifffile, netCDF4, xarray, pandas, ffprobe and ffmpeg)
and checks that each reads what korvale-replay --temps prints, frame by frame, with
no warning of its own.

usage: check_readers.py SIM REPLAY WORKDIR CHECK
CHECK: tiff | tiff-picture | netcdf | netcdf-raw | csv | mp4 | gif
"""

import json
import logging
import os
import shutil
import subprocess
import sys
import warnings

import numpy as np

# The readers, imported before warnings turn into failures (netCDF4's import warns of
# numpy's binary layout in Debian's build, which is harmless).
import netCDF4
import pandas as pd
import tifffile
import xarray as xr

FRAMES = 24
SETTINGS = ["--emissivity", "0.97", "--mirror", "1", "--interp", "2,1"]
LEGEND_LEFT = 512  # the composed picture: 512 x 384 picture, legend to its right
BAR = (slice(10, 390), slice(522, 550))  # inside the legend's colour bar


def expect(cond, what):
    if not cond:
        sys.exit("FAILED: " + what)


def run(args, stdin=None):
    """Runs a reader; fails on an error or on any warning it prints."""
    r = subprocess.run(args, input=stdin, capture_output=True, text=stdin is not None or None)
    err = r.stderr if isinstance(r.stderr, str) else r.stderr.decode(errors="replace")
    expect(r.returncode == 0, "%s failed (%d): %s" % (" ".join(args), r.returncode, err))
    expect("warning" not in err.lower(), "%s warns: %s" % (" ".join(args), err))
    return r


class Failing(logging.Handler):
    def emit(self, record):
        if record.levelno >= logging.WARNING:
            sys.exit("FAILED: %s warns: %s" % (record.name, record.getMessage()))


class Check:
    def __init__(self, sim, replay, work):
        self.sim, self.replay, self.work = sim, replay, work
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        self.rec = self.record("s.kvc")

    def path(self, name):
        return os.path.join(self.work, name)

    def record(self, name, *extra, frames=FRAMES):
        out = self.path(name)
        run([self.sim, "--record", out, "--frames", str(frames), "--scene", "hotspot", "--noise", "0.2",
             "--seed", "7"] + list(extra))
        return out

    def export(self, *extra, recording=None):
        return subprocess.run([self.replay] + SETTINGS + list(extra) + [recording or self.rec],
                              capture_output=True, text=True, check=True)

    def temps(self, option="--temps", recording=None, extra=()):
        """What korvale-replay prints, by frame number, as float32."""
        folder = self.path("t%d" % len(os.listdir(self.work)))
        self.export(option, folder, *extra, recording=recording)
        return {int(f[6:11]): np.loadtxt(os.path.join(folder, f), dtype=np.float64).astype(np.float32)
                for f in sorted(os.listdir(folder))}


def gdal_values(source, band, width, height, points=None):
    """The values gdallocationinfo reads at `points` (every pixel when None)."""
    if points is None:
        points = [(x, y) for y in range(height) for x in range(width)]
    text = "".join("%d %d\n" % p for p in points)
    r = run(["gdallocationinfo", "-valonly", "-b", str(band), source], stdin=text)
    return [np.float32(v) for v in r.stdout.split()]


def gdal_stats(source, band=1):
    r = run(["gdalinfo", "-stats", "-json", source])
    b = json.loads(r.stdout)["bands"][band - 1]
    stats = b["metadata"][""]
    return float(stats["STATISTICS_MINIMUM"]), float(stats["STATISTICS_MAXIMUM"]), b


def check_tiff(c, grid):
    out = c.path("s.tif")
    # The picture grid's numbers are many: its first frames only.
    cut = ["--frames", "0:4"] if grid == "picture" else []
    c.export("--tiff", out, "--tiff-grid", grid, *cut)
    truth = c.temps("--picture-temps" if grid == "picture" else "--temps", extra=cut)
    height, width = next(iter(truth.values())).shape
    with tifffile.TiffFile(out) as tif:
        frames = [json.loads(p.description)["frame"] for p in tif.pages]
        expect(sorted(frames) == sorted(truth), "pages of frames %s, --temps %s" % (frames, sorted(truth)))
        for n, page in zip(frames, tif.pages):
            expect(np.array_equal(page.asarray(), truth[n]), "tifffile: frame %d differs" % n)
    for page, n in enumerate(frames, start=1):
        source = "GTIFF_DIR:%d:%s" % (page, out)
        lo, hi, _ = gdal_stats(source)
        expect(np.float32(lo) == truth[n].min() and np.float32(hi) == truth[n].max(),
               "GDAL statistics of frame %d: %s..%s, --temps %s..%s" % (n, lo, hi, truth[n].min(), truth[n].max()))
        got = gdal_values(source, 1, width, height)
        expect(got == list(truth[n].ravel()), "GDAL reads frame %d otherwise (row 0 at the top)" % n)
    for f in os.listdir(c.work):
        if f.endswith(".aux.xml"):
            os.remove(c.path(f))


def netcdf_frames(values, numbers, truth, who):
    expect(sorted(numbers) == sorted(truth), "%s: frames %s, --temps %s" % (who, list(numbers), sorted(truth)))
    for i, n in enumerate(numbers):
        expect(np.array_equal(np.asarray(values[i], dtype=np.float32), truth[n]), "%s: frame %d differs" % (who, n))


def check_netcdf(c):
    out = c.path("s.nc")
    c.export("--netcdf", out)
    truth = c.temps()
    with netCDF4.Dataset(out) as d:
        for name in ("history", "institution", "time_coverage_start", "time_coverage_end"):
            expect(name in d.ncattrs() and getattr(d, name), "global attribute %s" % name)
        expect(d.time_coverage_end > d.time_coverage_start, "time coverage")
        t = d["temperature"]
        expect(np.isnan(t._FillValue), "_FillValue NaN: %s" % t._FillValue)
        expect(d["x"].axis == "X" and d["y"].axis == "Y", "X and Y axes")
        numbers = list(d["frame"][:])
        netcdf_frames(t[:], numbers, truth, "netCDF4")
    size = os.path.getsize(out)
    with netCDF4.Dataset(out, "a") as d:  # opened for writing, an attribute added
        d.comment = "seen"
    with netCDF4.Dataset(out) as d:
        expect(d.comment == "seen", "the attribute added")
        netcdf_frames(d["temperature"][:], list(d["frame"][:]), truth, "netCDF4 after appending")
    expect(os.path.getsize(out) >= size * 0.9, "the file is whole after appending: %d of %d" % (
        os.path.getsize(out), size))
    with xr.open_dataset(out) as d:
        temp = d["temperature"]
        netcdf_frames(temp.values, list(d["frame"].values), truth, "xarray")
        first = numbers[0]
        # Plots put the greatest y at the top: that is row 0, the picture's top.
        top = temp.isel(time=0).sel(y=int(d["y"].max())).values
        expect(np.array_equal(top, truth[first][0]), "xarray: the top row is not the picture's top")
        expect(np.issubdtype(d["time"].dtype, np.datetime64), "xarray decodes the times: %s" % d["time"].dtype)
    # GDAL: a band per frame, row 0 at the top, no warning.
    source = 'NETCDF:"%s":temperature' % out
    info = json.loads(run(["gdalinfo", "-json", source]).stdout)
    expect(len(info["bands"]) == len(numbers), "GDAL bands %d" % len(info["bands"]))
    for band, n in enumerate(numbers, start=1):
        got = gdal_values(source, band, 32, 24)
        expect(got == [truth[n][y, x] for y in range(24) for x in range(32)],
               "GDAL reads frame %d upside down or otherwise" % n)
    lo, hi, _ = gdal_stats(source, len(numbers))
    expect(np.float32(hi) == truth[numbers[-1]].max(), "GDAL statistics")
    for f in os.listdir(c.work):
        if f.endswith(".aux.xml"):
            os.remove(c.path(f))
    # A cut covers its own frames.
    cut = c.path("cut.nc")
    c.export("--frames", "5:12", "--netcdf", cut)
    with netCDF4.Dataset(out) as whole, netCDF4.Dataset(cut) as part:
        times = netCDF4.num2date(whole["time"][:], whole["time"].units, only_use_cftime_datetimes=False)
        numbers = list(whole["frame"][:])
        start = times[numbers.index(5)].isoformat()
        expect(part.time_coverage_start[:23] == start[:23],
               "the cut starts %s, not %s" % (part.time_coverage_start, start))


def check_netcdf_raw(c):
    raw = c.record("raw.kvs", "--raw")
    out = c.path("raw.nc")
    c.export("--netcdf", out, recording=raw)
    truth = c.temps(recording=raw)
    with netCDF4.Dataset(out) as d:
        units = d["time"].units
        expect(units.startswith("seconds since 20"), "a raw stream's time units: %s" % units)
        netcdf_frames(d["temperature"][:], list(d["frame"][:]), truth, "netCDF4")
    with xr.open_dataset(out) as d:
        expect(np.issubdtype(d["time"].dtype, np.datetime64), "xarray decodes the times: %s" % d["time"].dtype)


def check_csv(c):
    out = c.path("s.csv")
    c.export("--csv", out)
    truth = c.temps()
    table = pd.read_csv(out, float_precision="round_trip")
    expect(list(table.columns[:3]) == ["time_s", "frame", "t_0_0"] and table.shape[1] == 770, "columns")
    expect(sorted(table["frame"]) == sorted(truth), "frames %s" % list(table["frame"]))
    for _, row in table.iterrows():
        n = int(row["frame"])
        values = row.iloc[2:].to_numpy(dtype=np.float64).reshape(24, 32).astype(np.float32)
        expect(np.array_equal(values, truth[n]), "pandas: frame %d differs" % n)


def probe(path):
    r = run(["ffprobe", "-v", "warning", "-count_frames", "-show_streams", "-show_format", "-show_frames",
             "-of", "json", path])
    return json.loads(r.stdout)


def decoded(path):
    r = run(["ffmpeg", "-v", "warning", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-vsync", "passthrough",
             "-"])
    return np.frombuffer(r.stdout, np.uint8).reshape(-1, 400, 610, 3)


def top_level_boxes(path):
    names = []
    with open(path, "rb") as f:
        while True:
            head = f.read(8)
            if len(head) < 8:
                return names
            size = int.from_bytes(head[:4], "big")
            names.append(head[4:].decode("latin-1"))
            if size == 1:
                size = int.from_bytes(f.read(8), "big") - 8
            f.seek(size - 8, 1)


def h264_level(width, height, rate):
    """The least H.264 level for the picture size and rate (macroblocks a frame and a second)."""
    mbs = ((width + 15) // 16) * ((height + 15) // 16)
    for level, frame, second in ((10, 99, 1485), (11, 396, 3000), (12, 396, 6000), (13, 396, 11880),
                                 (20, 396, 11880), (21, 792, 19800), (22, 1620, 20250), (30, 1620, 40500),
                                 (31, 3600, 108000), (32, 5120, 216000), (40, 8192, 245760)):
        if mbs <= frame and mbs * rate <= second:
            return level
    return 99


def videos(c, ext):
    """The video at each pace of an 8 Hz and a 64 Hz recording: (rate, speed, path, probe)."""
    fast = c.record("s64.kvc", "--set", "5,7", frames=64)
    out = []
    # The pictures of each recording: its first frame, one subpage alone, gives none.
    for rate, rec, frames, speeds in ((8, c.rec, FRAMES - 1, (1,)), (64, fast, 63, (1, 2, 4, 8))):
        for speed in speeds:
            path = c.path("v%d_%d.%s" % (rate, speed, ext))
            c.export("--video", path, "--video-speed", str(speed), recording=rec)
            out.append((rate, speed, frames, path, probe(path)))
    return out


def check_pace(rate, speed, frames, info, most):
    s = info["streams"][0]
    shown = int(s["nb_read_frames"])
    want = frames / rate / speed
    duration = float(info["format"]["duration"])
    expect(abs(duration - want) <= 0.021, "%d Hz x%d: %.3f s, not %.3f s" % (rate, speed, duration, want))
    pace = min(rate * speed, most)
    expect(abs(shown - want * pace) <= 2, "%d Hz x%d: %d pictures in %.3f s, not %d a second" % (
        rate, speed, shown, duration, pace))
    return s


def check_mp4(c):
    for rate, speed, frames, path, info in videos(c, "mp4"):
        s = check_pace(rate, speed, frames, info, 60)
        # The count of pictures (above) gives the pace; an average over a clip of a
        # tenth of a second says little (its last picture lasts a 512th of a second).
        if float(info["format"]["duration"]) >= 0.9:
            expect(eval(s["avg_frame_rate"]) <= 61, "%d Hz x%d: %s pictures a second" % (
                rate, speed, s["avg_frame_rate"]))
        boxes = top_level_boxes(path)
        expect(boxes.index("moov") < boxes.index("mdat"), "moov after mdat: %s" % boxes)
        level = h264_level(610, 400, min(rate * speed, 60))
        expect(int(s["level"]) == level, "%d Hz x%d: level %s, not %s" % (rate, speed, s["level"], level))


def check_gif(c):
    made = videos(c, "gif")
    seen = {}
    for rate, speed, frames, path, info in made:
        check_pace(rate, speed, frames, info, 50)
        delays = [float(f.get("duration_time", f.get("pkt_duration_time"))) for f in info["frames"]]
        expect(min(delays) >= 0.02 - 1e-9, "%d Hz x%d: delays %s" % (rate, speed, delays[:8]))
        with open(path, "rb") as f:
            data = f.read()
        expect(data not in seen.values(), "%d Hz x%d: the same file as another pace" % (rate, speed))
        seen[(rate, speed)] = data
    # The legend stays still in every picture, and shows the colours the MP4 shows.
    gif = decoded(c.path("v64_1.gif")).astype(int)
    path = c.path("v64_1.mp4")
    c.export("--video", path, recording=c.path("s64.kvc"))
    mp4 = np.median(decoded(path).astype(int), axis=0)
    legend = gif[:, :, LEGEND_LEFT:]
    changed = [int(np.any(legend[i] != legend[0], axis=-1).sum()) for i in range(len(gif))]
    expect(max(changed) == 0, "legend pixels that change from the first picture: %s" % changed)
    bar = np.abs(gif[(slice(None),) + BAR] - mp4[BAR]).max(axis=-1)
    expect(bar.max() <= 24, "the GIF's colour bar departs from the MP4's by up to %d" % bar.max())


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    warnings.simplefilter("error")  # a reader's Python warning fails the check
    logging.getLogger().addHandler(Failing())
    sim, replay, work, what = sys.argv[1:]
    c = Check(sim, replay, work)
    checks = {
        "tiff": lambda: check_tiff(c, "sensor"),
        "tiff-picture": lambda: check_tiff(c, "picture"),
        "netcdf": lambda: check_netcdf(c),
        "netcdf-raw": lambda: check_netcdf_raw(c),
        "csv": lambda: check_csv(c),
        "mp4": lambda: check_mp4(c),
        "gif": lambda: check_gif(c),
    }
    checks[what]()
    shutil.rmtree(work, ignore_errors=True)
    print("ok:", what)


if __name__ == "__main__":
    main()
