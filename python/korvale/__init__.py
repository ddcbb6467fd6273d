"""Korvale's temperatures as NumPy arrays: recordings, temperature exports and live
modules, without the window.

    import korvale
    for frame in korvale.open("MLX_REC_20261210093000.kvc"):
        print(frame.frame, frame.time, frame.temperatures.max())

Each frame has ``temperatures`` (float32 array of degrees C, shape (24, 32), or
(384, 512) with ``grid="picture"``; NaN where a pixel holds no temperature),
``time`` (float seconds since the recording's start, or since a live module was
opened; the recording's wall-clock start is ``Recording.start``), ``frame`` (its
number in the recording), ``ta``, ``vdd`` and ``subpage``.

The temperatures are those of the program's data grid with its start-up settings
(mirrored left to right, emissivity 0.95, defective pixels corrected), the values
``korvale-replay --temps`` writes.
"""

from __future__ import annotations

import atexit as _atexit
import builtins as _builtins
import csv as _csv
import datetime as _datetime
import json as _json
import os as _os
import warnings as _warnings

import numpy as _np

from . import _korvale
from ._korvale import (  # noqa: F401  (the package's interface)
    PALETTES,
    Error,
    FileError,
    Frame,
    ModuleLost,
    ModuleTimeout,
    PortError,
    false_colour,
    region_stats,
    temperatures,
)

__version__ = _korvale.__version__
__all__ = [
    "open", "Recording", "Module", "Frame", "temperatures", "region_stats", "false_colour",
    "PALETTES", "Error", "FileError", "PortError", "ModuleLost", "ModuleTimeout",
]

_atexit.register(_korvale._shutdown)


def _is_live_url(path) -> bool:
    return isinstance(path, str) and "://" in path


class Recording:
    """The frames of a recording or a temperature export; an iterator of Frame.

    Made by korvale.open(). ``start`` is the recording's wall-clock start
    (a timezone-aware datetime) when the file holds it, else None."""

    def __init__(self, path, grid="sensor", emissivity=0.95, mirror=True):
        path = _os.fspath(path)
        self.path = path
        self.grid = grid
        self.start = None
        self._grid = _korvale._grid(grid)
        self._next = None
        lower = path.lower()
        if _korvale._is_tiff(path):
            self._sensor_grid_only("temperature TIFF")
            self._next = self._tiff_frames(_korvale._Tiff(path)).__next__
        elif lower.endswith(".nc"):
            self._next = self._netcdf_frames().__next__
        elif lower.endswith(".csv"):
            self._next = self._csv_frames().__next__
        else:
            reader = _korvale._Recording(path, self._grid, float(emissivity), bool(mirror))
            if reader.warning:
                _warnings.warn(reader.warning, RuntimeWarning, stacklevel=3)
            if reader.start_unix_micros is not None:
                zone = _datetime.timezone(_datetime.timedelta(seconds=reader.utc_offset_seconds))
                self.start = _datetime.datetime.fromtimestamp(reader.start_unix_micros / 1e6, zone)
            self._reader = reader
            self._next = reader.next

    @property
    def calibration(self):
        """The 832 calibration words (uint16) the frames read so far were computed
        with; None for a temperature export."""
        reader = getattr(self, "_reader", None)
        return None if reader is None else reader.calibration

    def __iter__(self):
        return self

    def __next__(self) -> Frame:
        frame = self._next()
        if frame is None:
            raise StopIteration
        return frame

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._next = lambda: None
        return False

    def _sensor_grid_only(self, kind):
        if self.grid != "sensor":
            raise Error(f"{self.path}: a {kind} holds the sensor grid only; open it with grid=\"sensor\"")

    def _tiff_frames(self, pages):
        for page in range(pages.count):
            try:
                about = _json.loads(pages.description(page) or "{}")
            except ValueError:
                about = {}
            if page == 0 and "time" in about:
                try:
                    first = _datetime.datetime.fromisoformat(about["time"])
                    self.start = first - _datetime.timedelta(seconds=float(about.get("time_s", 0.0)))
                except ValueError:
                    pass
            yield _FileFrame(pages.read(page), about.get("time_s", float(page)), about.get("frame", page),
                             about.get("ta", _np.nan), about.get("vdd", _np.nan), about.get("subpage", -1))

    def _netcdf_frames(self):
        self._sensor_grid_only("netCDF export")
        try:
            import netCDF4
        except ImportError:
            raise Error(f"{self.path}: reading netCDF needs the netCDF4 package (python3-netcdf4)") from None
        with netCDF4.Dataset(self.path) as ds:
            temps = ds.variables["temperature"]
            times = ds.variables["time"][:] if "time" in ds.variables else None
            ta = ds.variables["ta"][:] if "ta" in ds.variables else None
            vdd = ds.variables["vdd"][:] if "vdd" in ds.variables else None
            frames = ds.variables["frame"][:] if "frame" in ds.variables else None
            for i in range(temps.shape[0]):
                yield _FileFrame(_np.ma.filled(temps[i], _np.nan).astype(_np.float32),
                                 float(times[i]) if times is not None else float(i),
                                 int(frames[i]) if frames is not None else i,
                                 float(ta[i]) if ta is not None else _np.nan,
                                 float(vdd[i]) if vdd is not None else _np.nan, -1)

    def _csv_frames(self):
        self._sensor_grid_only("CSV export")
        with _builtins.open(self.path, newline="") as f:
            rows = _csv.reader(f)
            header = next(rows, None)
            if not header or header[:2] != ["time_s", "frame"] or len(header) != 2 + 24 * 32:
                raise FileError(f"{self.path}: not a Korvale CSV export (time_s,frame,t_0_0,...,t_23_31)")
            for number, row in enumerate(rows, start=2):
                if len(row) != len(header):
                    raise FileError(f"{self.path}: line {number} holds {len(row)} values, not {len(header)}")
                values = _np.array([float(v) if v else _np.nan for v in row[2:]], dtype=_np.float32)
                yield _FileFrame(values.reshape(24, 32), float(row[0]), int(row[1]), _np.nan, _np.nan, -1)


class _FileFrame:
    """A frame read from a temperature export (the same attributes as Frame)."""

    __slots__ = ("temperatures", "time", "frame", "ta", "vdd", "subpage", "raw")

    def __init__(self, temperatures, time, frame, ta, vdd, subpage):
        self.temperatures = temperatures
        self.time = float(time)
        self.frame = int(frame)
        self.ta = float(ta)
        self.vdd = float(vdd)
        self.subpage = int(subpage)
        self.raw = None

    def __repr__(self):
        return f"<korvale.Frame {self.frame} at {self.time} s>"


def open(path, grid="sensor", emissivity=0.95, mirror=True, timeout=5.0):  # noqa: A001
    """Opens a recording for reading frame by frame.

    path: a capture file (.kvc, as the window and korvale-sim record), a raw
    recording of the module's stream, or a temperature export: the multi-page
    temperature TIFF, the netCDF file (needs netCDF4) or the CSV file.
    grid: "sensor" (24 x 32) or "picture" (384 x 512; recordings only).
    emissivity, mirror: the settings the temperatures of a recording are computed
    with (the program's start-up values by default).

    Raises korvale.FileError (an OSError) when the file cannot be read, with the
    message korvale-replay gives; a damaged or truncated capture gives a
    RuntimeWarning and the frames before the damage.

    A monitoring service's live stream, http://HOST:PORT/modules/NAME/live.kvc (with
    ?token=... when the service asks for one), opens as a korvale.Module: its frames
    as they arrive, computed here from the module's own data (the same temperatures
    the service computes), each waited for at most ``timeout`` seconds;
    korvale.ModuleLost when the stream ends."""
    text = _os.fspath(path)
    if _is_live_url(text):
        return Module(text, grid=grid, emissivity=emissivity, mirror=mirror, timeout=timeout)
    return Recording(text, grid=grid, emissivity=emissivity, mirror=mirror)


class Module:
    """A live module: a serial device, a pseudo-terminal, "SIM" (the built-in
    virtual module) or a monitoring service's live.kvc URL (watched only: commands
    to the module raise korvale.Error).

        with korvale.Module("SIM") as module:
            for frame in module:
                print(frame.temperatures.mean())

    Iterating waits for each frame (without holding Python's lock) at most
    ``timeout`` seconds, then raises korvale.ModuleTimeout; a module whose device
    goes away raises korvale.ModuleLost. Frames not taken in time are dropped
    beyond 64 (``dropped`` counts them).

    ``parameters`` is the module's parameter block as last reported (a dict, None
    before the first); ``set_parameter(name, value)`` sends the window's command
    ("$SETP=N,V") and waits for the module's new block."""

    def __init__(self, port, baud=460800, timeout=5.0, grid="sensor", emissivity=0.95, mirror=True):
        port = _os.fspath(port)
        self.timeout = float(timeout)
        self._module = _korvale._Module(port, int(baud), _korvale._grid(grid), float(emissivity), bool(mirror))

    port = property(lambda self: self._module.port, doc="the port as given")
    closed = property(lambda self: self._module.closed, doc="close() was called")
    dropped = property(lambda self: self._module.dropped, doc="frames dropped, not taken in time")

    def read(self, timeout=None) -> Frame:
        """The next frame, waiting at most timeout seconds (default: the module's)."""
        return self._module.next(self.timeout if timeout is None else float(timeout))

    def __iter__(self):
        return self

    def __next__(self) -> Frame:
        return self.read()

    @property
    def parameters(self):
        """The module's parameters as last reported: out_baud (bits/s), adc_resolution
        (0-3), refresh_rate (0-7: 0.5 Hz x 2^n), arrange_mode (0 chess, 1 interleaved),
        auto_send, out_port, led, delay_ms, frame_half, cell_mv, saved_photos; None
        before the module has reported them."""
        return self._module.parameters()

    def wait_parameters(self, timeout=None):
        """Waits until the module reports its parameters (the first time, or afresh)."""
        timeout = self.timeout if timeout is None else float(timeout)
        if self._module.parameters() is None:
            self._module.wait_parameters(self._module.parameter_blocks(), timeout)
        return self._module.parameters()

    def set_parameter(self, name, value, timeout=None):
        """Sets one of out_baud, adc_resolution, refresh_rate, arrange_mode, auto_send,
        out_port, led, delay_ms, frame_half as the window does, and returns the
        parameters the module reports afterwards."""
        seen = self._module.set_parameter(name, int(value))
        self._module.wait_parameters(seen, self.timeout if timeout is None else float(timeout))
        return self._module.parameters()

    def send(self, command: str):
        """Sends a command line as typed (CR LF is added when missing)."""
        if not command.endswith("\r\n"):
            command += "\r\n"
        self._module.send(command)

    def close(self):
        """Closes the port (and stops the virtual module)."""
        self._module.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        module = getattr(self, "_module", None)
        if module is not None:
            module.close()
