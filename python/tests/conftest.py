"""Fixtures of the korvale package's tests: the programs they compare with and
recordings made by the virtual module."""

import os
import subprocess

import pytest


def _program(name):
    path = os.environ.get("KORVALE_" + name.upper().replace("-", "_")[len("korvale-"):] + "_EXE")
    if not path or not os.access(path, os.X_OK):
        pytest.skip(f"{name} not given (run through ctest)")
    return path


@pytest.fixture(scope="session")
def sim_exe():
    return _program("korvale-sim")


@pytest.fixture(scope="session")
def replay_exe():
    return _program("korvale-replay")


@pytest.fixture(scope="session")
def monitor_exe():
    return _program("korvale-monitor")


def record(sim_exe, path, frames, *extra):
    subprocess.run([sim_exe, "--record", str(path), "--frames", str(frames), *extra], check=True,
                   stdout=subprocess.DEVNULL)
    return path


@pytest.fixture(scope="session")
def recording(tmp_path_factory, sim_exe):
    """A capture of 40 frames of the moving room, with a broken and an outlier pixel."""
    return record(sim_exe, tmp_path_factory.mktemp("rec") / "room.kvc", 40, "--broken", "100", "--outlier", "300")
