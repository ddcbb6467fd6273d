#!/usr/bin/python3
"""Reads korvale-replay's exports back with independent readers (tifffile, netCDF4,
numpy, ffprobe) and compares them with what korvale-replay --temps prints for the
same recording and settings.

usage: check_exports.py SIM REPLAY WORKDIR CHECK
CHECK: tiff | tiff-picture | netcdf | csv | cut | damaged | video-mp4 | video-gif | refused
"""

import csv
import json
import os
import shutil
import subprocess
import sys

import numpy as np

FRAMES = 24
PERIOD = 0.125  # the virtual module's 8 Hz
# Frame 0 carries one subpage: half its field was never measured, so it gives no
# picture; the others keep their numbers in the recording.
NUMBERS = list(range(1, FRAMES))
PICTURES = len(NUMBERS)
SETTINGS = ["--emissivity", "0.97", "--mirror", "1", "--interp", "2,1"]


def run(args, **kw):
    r = subprocess.run(args, capture_output=True, text=True, **kw)
    return r


def must(args, **kw):
    r = run(args, **kw)
    if r.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (r.returncode, " ".join(args), r.stderr))
    return r


class Check:
    def __init__(self, sim, replay, work):
        self.sim, self.replay, self.work = sim, replay, work
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        self.rec = self.path("s.kvc")
        must([sim, "--record", self.rec, "--frames", str(FRAMES), "--scene", "hotspot", "--noise", "0.2",
              "--seed", "7"])

    def path(self, name):
        return os.path.join(self.work, name)

    def replay_with(self, *extra, recording=None):
        return must([self.replay] + SETTINGS + list(extra) + [recording or self.rec])

    def temps(self, name="t", option="--temps", recording=None, extra=()):
        """The temperatures korvale-replay --temps prints, frame by frame, as float32."""
        folder = self.path(name)
        self.replay_with(option, folder, *extra, recording=recording)
        files = sorted(os.listdir(folder))
        return {int(f[6:11]): np.loadtxt(os.path.join(folder, f), dtype=np.float64).astype(np.float32)
                for f in files}


def expect(cond, what):
    if not cond:
        sys.exit("FAILED: " + what)


def check_tiff(c, grid):
    import tifffile
    out = c.path("s.tif")
    c.replay_with("--tiff", out, "--tiff-grid", grid)
    truth = c.temps("p", "--picture-temps") if grid == "picture" else c.temps()
    with tifffile.TiffFile(out) as tif:
        expect(len(tif.pages) == len(truth) == PICTURES, "one page per picture: %d" % len(tif.pages))
        expect(sorted(truth) == NUMBERS, "--temps frames %s" % sorted(truth))
        shape = (384, 512) if grid == "picture" else (24, 32)
        for n, page in zip(NUMBERS, tif.pages):
            expect(page.shape == shape, "page shape %s" % (page.shape,))
            expect(page.dtype == np.float32, "page type %s" % page.dtype)
            expect(page.compression == 8 or int(page.compression) in (8, 32946), "deflate: %s" % page.compression)
            meta = json.loads(page.description)
            expect(meta["frame"] == n, "frame index %s" % meta["frame"])
            expect(abs(meta["time_s"] - n * PERIOD) < 1e-9, "time %s" % meta["time_s"])
            expect("time" in meta and meta["time"][:2] == "20", "absolute time %s" % meta.get("time"))
            expect(meta["emissivity"] == 0.97, "emissivity")
            expect(20 < meta["ta"] < 40 and 3.0 < meta["vdd"] < 3.6, "ta %s vdd %s" % (meta["ta"], meta["vdd"]))
            expect(meta["subpage"] == n % 2, "subpage")
            expect(meta["module"]["refresh_rate"] == 4, "module parameters %s" % meta["module"])
            expect(meta["display"]["palette"] == "Pseudo2", "display settings")
            values = page.asarray()
            expect(np.array_equal(values, truth[n]), "frame %d temperatures differ from --temps" % n)


def check_netcdf(c):
    import netCDF4
    out = c.path("s.nc")
    c.replay_with("--netcdf", out)
    truth = c.temps()
    with netCDF4.Dataset(out) as d:
        expect(d.file_format == "NETCDF4", "format %s" % d.file_format)
        expect(d.Conventions == "CF-1.8", "Conventions")
        expect(d.program == "Korvale" and d.version, "program and version")
        expect(d.emissivity == 0.97 and d.display_palette == "Pseudo2", "emissivity and display settings")
        t = d["temperature"]
        expect(t.dimensions == ("time", "y", "x") and t.shape == (PICTURES, 24, 32), "shape %s" % (t.shape,))
        expect(t.dtype == np.float32 and t.units == "degree_Celsius", "type and units")
        filters = t.filters()
        expect(filters["zlib"] and t.chunking()[1:] == [24, 32], "deflated, chunked by frames")
        values = t[:]
        for i, n in enumerate(NUMBERS):
            expect(np.array_equal(np.asarray(values[i]), truth[n]), "frame %d differs from --temps" % n)
        expect(not np.isnan(np.asarray(values, dtype=np.float32)).any(), "every value measured")
        time = d["time"]
        expect(time.units.startswith("seconds since 20"), "time units %s" % time.units)
        expect(np.allclose(time[:], np.array(NUMBERS) * PERIOD), "times")
        dates = netCDF4.num2date(time[:], time.units, only_use_cftime_datetimes=False)
        expect((dates[-1] - dates[0]).total_seconds() == (PICTURES - 1) * PERIOD, "dates")
        expect(d["ta"].shape == (PICTURES,) and d["vdd"].units == "V", "ta and vdd")
        expect(list(d["frame"][:]) == NUMBERS, "frame numbers")


def check_csv(c):
    out = c.path("s.csv")
    env = dict(os.environ, LC_ALL="de_DE.UTF-8", LANG="de_DE.UTF-8")
    must([c.replay] + SETTINGS + ["--csv", out, c.rec], env=env)
    truth = c.temps()
    with open(out, newline="") as f:
        rows = list(csv.reader(f))
    head = rows[0]
    expect(head[:3] == ["time_s", "frame", "t_0_0"] and head[-1] == "t_23_31" and len(head) == 770,
           "header %s ... %s" % (head[:3], head[-1]))
    expect(len(rows) == PICTURES + 1, "one line per picture")
    for n, row in zip(NUMBERS, rows[1:]):
        expect(len(row) == 770, "columns")
        expect(float(row[0]) == n * PERIOD and int(row[1]) == n, "time and frame")
        values = np.array([float(v) for v in row[2:]]).reshape(24, 32)
        expect(np.array_equal(values.astype(np.float32), truth[n]), "frame %d differs from --temps" % n)
    # Spreadsheets and pandas read the same with numpy.
    table = np.genfromtxt(out, delimiter=",", names=True)
    expect(table.shape == (PICTURES,) and table["t_23_31"].dtype == np.float64, "numpy reads it")


def check_cut(c):
    import tifffile
    out = c.path("cut.csv")
    c.replay_with("--frames", "5:12", "--csv", out, "--tiff", c.path("cut.tif"))
    rows = list(csv.reader(open(out)))[1:]
    expect([int(r[1]) for r in rows] == list(range(5, 12)), "frames 5 to 11: %s" % [r[1] for r in rows])
    expect(len(tifffile.TiffFile(c.path("cut.tif")).pages) == 7, "seven pages")
    c.replay_with("--time", "0.5:1", "--csv", out)
    rows = list(csv.reader(open(out)))[1:]
    expect([int(r[1]) for r in rows] == [4, 5, 6, 7], "times 0.5 <= t < 1: %s" % [r[1] for r in rows])


def check_damaged(c):
    """A recording cut by a crash exports the frames before the cut, as --temps shows them."""
    import netCDF4
    size = os.path.getsize(c.rec)
    cut = c.path("cut.kvc")
    with open(c.rec, "rb") as f:
        data = f.read(size - 5 * (1748 + 16) - 700)
    with open(cut, "wb") as f:
        f.write(data)
    out = c.path("cut.nc")
    r = c.replay_with("--netcdf", out, recording=cut)
    expect("truncated" in r.stderr, "the cut is reported: %s" % r.stderr)
    truth = c.temps("tc", recording=cut)
    expect(sorted(truth) == NUMBERS[:FRAMES - 7], "frames before the cut: %s" % sorted(truth))
    with netCDF4.Dataset(out) as d:
        expect(d["temperature"].shape[0] == len(truth), "exported up to the cut")
        for i, n in enumerate(sorted(truth)):
            expect(np.array_equal(np.asarray(d["temperature"][i]), truth[n]), "frame %d" % n)


def probe(path):
    r = must(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json", path])
    return json.loads(r.stdout)


def check_video(c, ext):
    for speed in (1, 4):
        out = c.path("s%d.%s" % (speed, ext))
        c.replay_with("--video", out, "--video-speed", str(speed))
        info = probe(out)
        s = info["streams"][0]
        expect(int(s["nb_read_frames"]) == PICTURES, "frames %s" % s["nb_read_frames"])
        expect(s["width"] == 610 and s["height"] == 400, "size %sx%s" % (s["width"], s["height"]))
        if ext == "mp4":
            expect(s["codec_name"] == "h264" and s["pix_fmt"] == "yuv420p", "%s %s" % (s["codec_name"], s["pix_fmt"]))
            expect(info["format"]["format_name"].startswith("mov,mp4"), info["format"]["format_name"])
        else:
            expect(s["codec_name"] == "gif", s["codec_name"])
        duration = float(info["format"]["duration"])
        want = PICTURES * PERIOD / speed
        expect(abs(duration - want) <= 0.02, "duration %.3f s, expected %.3f s" % (duration, want))


def check_refused(c):
    """A folder that cannot be written and a disk that fills up: a message, exit 1, no file."""
    r = run([c.replay, "--tiff", "/nonexistent/folder/x.tif", c.rec])
    expect(r.returncode == 1 and "/nonexistent/folder/x.tif" in r.stderr, "unwritable folder: %s" % r.stderr)
    exports = [("--tiff", "big.tif"), ("--netcdf", "big.nc"), ("--csv", "big.csv")]
    if os.environ.get("KORVALE_HAVE_VIDEO"):
        exports.append(("--video", "big.mp4"))
    for option, name in exports:
        extra = ["--tiff-grid", "picture"] if option == "--tiff" else []
        # At most 64 KiB per file: the export runs into the limit as into a full disk.
        cmd = "trap '' XFSZ; ulimit -f 64; exec %s %s %s %s %s" % (
            c.replay, option, c.path(name), " ".join(extra), c.rec)
        r = run(["bash", "-c", cmd])
        expect(r.returncode == 1, "%s on a full disk: exit %d" % (option, r.returncode))
        expect(name in r.stderr, "%s: the message names the file: %s" % (option, r.stderr))
        left = [f for f in os.listdir(c.work) if f.startswith(name) or f.startswith("." + name)]
        expect(not left, "%s left %s behind" % (option, left))
    # The limit met after some frames: netCDF's disk space runs out while frames come
    # in, and the export ends with its message, no crash and nothing left.
    cmd = "trap '' XFSZ; ulimit -f 1060; exec %s --netcdf %s %s" % (c.replay, c.path("mid.nc"), c.rec)
    r = run(["bash", "-c", cmd])
    expect(r.returncode == 1 and "mid.nc" in r.stderr, "netCDF filling up: exit %d %s" % (r.returncode, r.stderr))
    left = [f for f in os.listdir(c.work) if "mid.nc" in f]
    expect(not left, "netCDF filling up left %s behind" % left)
    r = run([c.replay, "--video", c.path("x.avi"), c.rec])
    expect(r.returncode == 2 and ".mp4 or .gif" in r.stderr, "video format: %s" % r.stderr)
    r = run([c.replay, "--video-speed", "3", "--video", c.path("x.mp4"), c.rec])
    expect(r.returncode == 2 and "--video-speed 3" in r.stderr, "speed: %s" % r.stderr)
    r = run([c.replay, "--frames", "9:3", "--csv", c.path("x.csv"), c.rec])
    expect(r.returncode == 2 and "--frames 9:3" in r.stderr, "cut: %s" % r.stderr)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sim, replay, work, what = sys.argv[1:]
    c = Check(sim, replay, work)
    checks = {
        "tiff": lambda: check_tiff(c, "sensor"),
        "tiff-picture": lambda: check_tiff(c, "picture"),
        "netcdf": lambda: check_netcdf(c),
        "csv": lambda: check_csv(c),
        "cut": lambda: check_cut(c),
        "damaged": lambda: check_damaged(c),
        "video-mp4": lambda: check_video(c, "mp4"),
        "video-gif": lambda: check_video(c, "gif"),
        "refused": lambda: check_refused(c),
    }
    checks[what]()
    shutil.rmtree(work, ignore_errors=True)
    print("ok:", what)


if __name__ == "__main__":
    main()
