"""A module watched over the network: korvale.open on a monitoring service's live.kvc."""

import socket
import subprocess
import threading
import time
import urllib.request

import numpy as np
import pytest

import korvale


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture
def service(monitor_exe, tmp_path):
    """korvale-monitor with one virtual module and HTTP behind a token."""
    port = _free_port()
    config = tmp_path / "monitor.toml"
    config.write_text(f'[http]\nlisten = "127.0.0.1:{port}"\ntoken = "t0ken"\n'
                      '[[module]]\nname = "kiln"\nport = "SIM"\n')
    process = subprocess.Popen([monitor_exe, "--config", str(config)], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    base = f"http://127.0.0.1:{port}"
    for _ in range(100):
        try:
            urllib.request.urlopen(base + "/favicon.ico", timeout=1).read()
            break
        except OSError:
            time.sleep(0.1)
    yield process, base
    if process.poll() is None:
        process.terminate()
    process.wait(timeout=10)


def test_a_live_url_gives_the_services_frames_and_ends_with_it(service, tmp_path):
    process, base = service
    url = base + "/modules/kiln/live.kvc?token=t0ken"
    # The same stream saved as a file alongside, to compare with a recording's frames.
    saved = tmp_path / "saved.kvc"
    stop = threading.Event()

    def save():
        with urllib.request.urlopen(url, timeout=10) as answer, saved.open("wb") as out:
            while not stop.is_set():
                block = answer.read1(65536)
                if not block:
                    break
                out.write(block)

    saver = threading.Thread(target=save)
    saver.start()
    time.sleep(0.3)
    live = korvale.open(url, timeout=10)
    frames = [live.read() for _ in range(6)]
    with pytest.raises(korvale.Error, match="watched over the network"):
        live.set_parameter("led", 1)
    time.sleep(0.5)
    stop.set()
    saver.join(timeout=10)
    recorded = [f.temperatures for f in korvale.open(saved)]
    # Every frame watched live is, bit for bit, a frame of the saved stream, in order.
    at = 0
    for f in frames:
        assert f.temperatures.shape == (24, 32) and np.isfinite(f.temperatures).all()
        while at < len(recorded) and not np.array_equal(recorded[at], f.temperatures):
            at += 1
        assert at < len(recorded), f"live frame {f.frame} is not in the saved stream"
        at += 1
    # The service stops: the watcher learns why, it does not hang.
    process.terminate()
    process.wait(timeout=10)
    with pytest.raises(korvale.ModuleLost):
        for _ in range(100):
            live.read(timeout=5)
    live.close()


def test_a_refused_token_or_no_service_is_a_clear_error(service):
    _, base = service
    with pytest.raises(korvale.Error, match="401|token"):
        korvale.open(base + "/modules/kiln/live.kvc?token=wrong", timeout=5)
    with pytest.raises(korvale.Error):
        korvale.open(f"http://127.0.0.1:{_free_port()}/modules/kiln/live.kvc", timeout=5)
