"""korvale.Module on a pseudo-terminal driven by korvale-sim, and on "SIM"."""

import subprocess
import threading
import time

import numpy as np
import pytest

import korvale


class Sim:
    """korvale-sim on a pseudo-terminal reached through a link in tmp_path."""

    def __init__(self, sim_exe, tmp_path, *extra):
        self.link = tmp_path / "module"
        self.process = subprocess.Popen([sim_exe, "--link", str(self.link), *extra], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.device = self.process.stdout.readline().strip()
        assert self.device, self.process.stderr.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=10)


@pytest.fixture
def sim(sim_exe, tmp_path):
    made = []

    def start(*extra):
        s = Sim(sim_exe, tmp_path, *extra)
        made.append(s)
        return s

    yield start
    for s in made:
        s.stop()


def test_frames_and_parameters_of_a_module_on_a_pseudo_terminal(sim):
    s = sim()
    with korvale.Module(str(s.link), baud=460800, timeout=5) as module:
        frames = [next(module) for _ in range(6)]
        for f in frames:
            assert f.temperatures.shape == (24, 32) and f.temperatures.dtype == np.float32
            assert np.isfinite(f.temperatures).all()
            assert 10.0 < float(np.median(f.temperatures)) < 40.0
            assert f.subpage in (0, 1) and 2.5 < f.vdd < 4.0
        assert [f.frame for f in frames] == list(range(6))
        assert all(b.time > a.time for a, b in zip(frames, frames[1:]))
        params = module.wait_parameters()
        assert params is not None and params["out_baud"] == 460800
        led = params["led"]
        changed = module.set_parameter("led", 0 if led else 1)
        assert changed["led"] == (not led)
        with pytest.raises(KeyError, match="settable"):
            module.set_parameter("colour", 1)
        with pytest.raises(ValueError):
            module.set_parameter("out_baud", 12345)
    assert module.closed
    with pytest.raises(korvale.ModuleLost, match="closed"):
        module.read()


def test_module_that_goes_away_raises_instead_of_hanging(sim):
    s = sim("--vanish-after", "12")
    module = korvale.Module(str(s.link), timeout=10)
    started = time.monotonic()
    got = 0
    with pytest.raises(korvale.ModuleLost, match="went away") as caught:
        for _ in module:
            got += 1
    assert not isinstance(caught.value, korvale.ModuleTimeout)
    assert 0 < got <= 12 and time.monotonic() - started < 9
    module.close()


def test_silent_module_times_out(sim):
    s = sim("--stall", "4000,4")
    with korvale.Module(str(s.link), timeout=1.0) as module:
        with pytest.raises(korvale.ModuleTimeout, match="no frame for 1 s"):
            for _ in range(20):
                module.read()


def test_waiting_releases_the_interpreter(sim):
    s = sim()
    ticks = []
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.001)

    with korvale.Module(str(s.link), timeout=5) as module:
        worker = threading.Thread(target=count)
        worker.start()
        before = len(ticks)
        module.read()
        module.read()
        stop.set()
        worker.join()
    assert len(ticks) - before > 20


def test_builtin_virtual_module_and_bad_ports(tmp_path):
    with korvale.Module("SIM", grid="picture") as module:
        f = module.read()
        assert f.temperatures.shape == (384, 512)
    with pytest.raises(korvale.PortError) as caught:
        korvale.Module(str(tmp_path / "no-such-device"))
    assert str(tmp_path / "no-such-device") in str(caught.value)
    assert isinstance(caught.value, OSError)
