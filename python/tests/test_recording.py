"""korvale.open on recordings and exports: the values of korvale-replay, frame by frame."""

import os
import subprocess
import warnings

import numpy as np
import pytest

import korvale


def replay(replay_exe, *args):
    done = subprocess.run([replay_exe, *map(str, args)], capture_output=True, text=True)
    return done


def replay_lines(replay_exe, path, tmp_path):
    """korvale-replay's CSV lines by frame index and its --temps folder."""
    temps = tmp_path / "temps"
    done = replay(replay_exe, path, "--temps", temps)
    assert done.returncode == 0, done.stderr
    lines = {}
    for line in done.stdout.splitlines():
        fields = line.split(",")
        lines[int(fields[0])] = fields
    return lines, temps


def test_every_pixel_of_every_frame_equals_korvale_replay_temps(recording, replay_exe, tmp_path):
    lines, temps = replay_lines(replay_exe, recording, tmp_path)
    frames = list(korvale.open(recording))
    assert [f.frame for f in frames] == sorted(lines)
    assert len(frames) == 39  # frame 0 has no picture
    for f in frames:
        expected = np.loadtxt(temps / f"frame_{f.frame:05d}.txt", dtype=np.float64)
        assert f.temperatures.dtype == np.float32 and f.temperatures.shape == (24, 32)
        np.testing.assert_array_equal(f.temperatures, expected.astype(np.float32), err_msg=f"frame {f.frame}")
        fields = lines[f.frame]
        assert int(fields[2]) == f.subpage
        assert float(fields[3]) == f.vdd and float(fields[4]) == f.ta
    times = [f.time for f in frames]
    assert times == sorted(times) and times[-1] > times[0]


def test_picture_grid_and_settings(recording, replay_exe, tmp_path):
    pictures = list(korvale.open(recording, grid="picture"))
    sensor = list(korvale.open(recording))
    assert [p.frame for p in pictures] == [s.frame for s in sensor]
    last = pictures[-1].temperatures
    assert last.shape == (384, 512) and last.dtype == np.float32
    # The picture spans the sensor field's temperatures.
    assert abs(np.nanmax(last) - np.nanmax(sensor[-1].temperatures)) < 2.0
    expected = np.loadtxt(picture_temps(replay_exe, recording, tmp_path, pictures[-1].frame))
    np.testing.assert_array_equal(last, expected.astype(np.float32))
    # Unmirrored and at another emissivity: the field turned round, warmer objects warmer.
    plain = next(iter(korvale.open(recording, mirror=False)))
    np.testing.assert_array_equal(plain.temperatures, sensor[0].temperatures[:, ::-1])
    low = next(iter(korvale.open(recording, emissivity=0.5)))
    assert not np.array_equal(low.temperatures, sensor[0].temperatures)
    with pytest.raises(ValueError, match="grid"):
        korvale.open(recording, grid="pictures")


def picture_temps(replay_exe, recording, tmp_path, index):
    folder = tmp_path / "picture"
    done = replay(replay_exe, recording, "--picture-temps", folder, "--frames", f"{index}:{index + 1}")
    assert done.returncode == 0, done.stderr
    return folder / f"frame_{index:05d}.txt"


def test_temperature_exports_read_back(recording, replay_exe, tmp_path):
    tiff, csv, nc = tmp_path / "t.tiff", tmp_path / "t.csv", tmp_path / "t.nc"
    done = replay(replay_exe, recording, "--tiff", tiff, "--csv", csv, "--netcdf", nc)
    assert done.returncode == 0, done.stderr
    frames = list(korvale.open(recording))
    rec = korvale.open(recording)
    assert rec.start is not None
    readers = [("tiff", tiff), ("csv", csv)]
    try:
        import netCDF4  # noqa: F401
        readers.append(("netcdf", nc))
    except ImportError:
        pass
    for kind, path in readers:
        opened = korvale.open(path)
        got = list(opened)
        assert [g.frame for g in got] == [f.frame for f in frames], kind
        for g, f in zip(got, frames):
            np.testing.assert_array_equal(g.temperatures, f.temperatures, err_msg=f"{kind} frame {f.frame}")
            assert g.time == pytest.approx(f.time, abs=1e-6), kind
            if kind != "csv":
                assert g.ta == pytest.approx(f.ta, rel=1e-6), kind
        if kind == "tiff":
            assert opened.start is not None
            assert abs((opened.start - rec.start).total_seconds()) < 1e-3
    with pytest.raises(korvale.Error, match="sensor grid"):
        korvale.open(tiff, grid="picture")


def test_sensor_maths_alone_gives_the_frames_field(recording):
    rec = korvale.open(recording)
    for f in rec:
        cal = rec.calibration
        assert cal.dtype == np.uint16 and cal.shape == (832,)
        other = 1 - f.subpage
        raw = f.raw[[other, f.subpage]]
        field = korvale.temperatures(raw, cal)
        np.testing.assert_allclose(field[:, ::-1], f.temperatures, rtol=0, atol=1e-4)
        # One subpage alone: the other's pixels are not measured.
        half = korvale.temperatures(f.raw[f.subpage], cal)
        assert np.isnan(half).sum() == 384
        warm = korvale.temperatures(raw, cal, emissivity=0.8)
        assert np.nanmean(warm) != np.nanmean(field)
        cold = korvale.temperatures(raw, cal, reflected=80.0)
        assert np.nanmean(cold) < np.nanmean(field)
    with pytest.raises(ValueError, match="834"):
        korvale.temperatures(np.zeros(100, np.uint16), cal)
    with pytest.raises(ValueError, match="832"):
        korvale.temperatures(raw, cal[:100])
    with pytest.raises(TypeError, match="uint16"):
        korvale.temperatures(raw.astype(np.int32), cal)
    with pytest.raises(ValueError, match="emissivity"):
        korvale.temperatures(raw, cal, emissivity=0.0)


def test_bad_paths_and_urls_raise_the_command_lines_messages(replay_exe, tmp_path):
    for bad in (tmp_path / "missing.kvc", tmp_path):
        done = replay(replay_exe, bad)
        assert done.returncode == 1
        message = done.stderr.strip().removeprefix("korvale-replay: ")
        with pytest.raises(korvale.FileError) as caught:
            korvale.open(bad)
        assert str(caught.value) == message
        assert isinstance(caught.value, OSError)
    not_tiff = tmp_path / "bad.tiff"
    not_tiff.write_bytes(b"II*\0" + b"\0" * 20)
    with pytest.raises(korvale.FileError, match="bad.tiff"):
        korvale.open(not_tiff)
    bad_csv = tmp_path / "bad.csv"
    bad_csv.write_text("a,b\n1,2\n")
    with pytest.raises(korvale.FileError, match="not a Korvale CSV"):
        next(korvale.open(bad_csv))


def test_truncated_capture_gives_the_frames_before_the_damage(recording, replay_exe, tmp_path):
    cut = tmp_path / "cut.kvc"
    data = recording.read_bytes()
    cut.write_bytes(data[: len(data) * 2 // 3])
    done = replay(replay_exe, cut)
    assert done.returncode == 0
    notice = [l for l in done.stderr.splitlines() if "replaying what comes before" in l]
    assert notice, done.stderr
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        frames = list(korvale.open(cut))
    assert [str(w.message) for w in caught] == [notice[0].removeprefix("korvale-replay: ")]
    assert [f.frame for f in frames] == [int(l.split(",")[0]) for l in done.stdout.splitlines()]
    whole = list(korvale.open(recording))[: len(frames)]
    for a, b in zip(frames, whole):
        np.testing.assert_array_equal(a.temperatures, b.temperatures)
    empty = tmp_path / "empty.kvc"
    empty.write_bytes(b"")
    assert list(korvale.open(empty)) == []
