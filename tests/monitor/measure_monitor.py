#!/usr/bin/env python3
"""Measures korvale-monitor on this machine, loopback only, every wait bounded.

  measure_monitor.py load BUILD_DIR --modules N --rate HZ --seconds S
      N virtual modules (korvale-sim on pseudo-terminals) at HZ (8 or 64) into one
      service with a broker (mosquitto on a free loopback port), HTTP, clips, one
      region and one alarm per module. After a warm-up, the service's CPU time
      (utime + stime of /proc/PID/stat) over S seconds as a share of one core, its
      peak and present resident memory (VmHWM, VmRSS) and the frames it computed.

  measure_monitor.py soak BUILD_DIR --modules 16 --minutes M [--slow-sockets 20]
      The same for M minutes, the broker restarted every 5 minutes, a module
      unplugged (its korvale-sim stopped, started again 10 s later) every 3 minutes,
      and slow-sockets connections from 127.0.0.2 held open that send their request a
      byte a second (each reopened when the service ends it). /metrics is asked every 2 s with a 1 s
      limit: resident memory each minute, MQTT messages dropped, reconnects, probes
      missed and the slowest answer, modules online at the end.
"""
import argparse
import http.client
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

RATE_CODES = {0.5: 0, 1: 1, 2: 2, 4: 3, 8: 4, 16: 5, 32: 6, 64: 7}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise SystemExit(f"timed out waiting for {what}")


def port_open(port):
    with socket.socket() as s:
        s.settimeout(0.2)
        return s.connect_ex(("127.0.0.1", port)) == 0


class Bench:
    def __init__(self, build, modules, rate, workdir):
        self.build, self.modules, self.rate, self.dir = build, modules, rate, workdir
        self.broker_port, self.http_port = free_port(), free_port()
        self.sims = {}
        self.broker = self.monitor = None
        self.baud = 1382400 if rate > 8 else 460800
        with open(os.path.join(workdir, "mosquitto.conf"), "w") as f:
            f.write(f"listener {self.broker_port} 127.0.0.1\nallow_anonymous true\npersistence false\n")

    def start_broker(self):
        self.broker = subprocess.Popen(["mosquitto", "-c", os.path.join(self.dir, "mosquitto.conf")],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: port_open(self.broker_port), 5, "the broker")

    def stop_broker(self):
        self.broker.terminate()
        self.broker.wait(timeout=5)

    def link(self, i):
        return os.path.join(self.dir, f"m{i}")

    def start_sim(self, i):
        args = [os.path.join(self.build, "bin", "korvale-sim"), "--link", self.link(i), "--seed", str(i + 1),
                "--set", f"5,{RATE_CODES[self.rate]}"]
        if self.baud != 460800:
            args += ["--set", f"1,{self.baud // 100}"]
        self.sims[i] = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(self.link(i)), 5, f"module {i}")

    def stop_sim(self, i):
        self.sims[i].terminate()
        self.sims[i].wait(timeout=5)

    def start_monitor(self):
        cfg = os.path.join(self.dir, "monitor.toml")
        with open(cfg, "w") as f:
            f.write(f'[mqtt]\nurl = "mqtt://127.0.0.1:{self.broker_port}"\n'
                    f'[http]\nlisten = "127.0.0.1:{self.http_port}"\n'
                    f'[record]\ndir = "{self.dir}/clips"\npre_s = 10\npost_s = 10\nmax_mb = 50\n')
            for i in range(self.modules):
                f.write(f'[[module]]\nname = "m{i}"\nport = "{self.link(i)}"\nbaud = {self.baud}\n'
                        '[[module.region]]\nname = "door"\nbox = [120, 80, 260, 200]\n'
                        '[[module.alarm]]\nname = "hot"\nwatch = "door.max"\nabove = 80\nfor_s = 3\n')
        self.monitor = subprocess.Popen([os.path.join(self.build, "bin", "korvale-monitor"), "--config", cfg],
                                        stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.dir, "monitor.log"), "w"))
        wait_for(lambda: self.online() == self.modules, 30, "every module online")

    def metrics(self):
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.http_port}/metrics", timeout=5) as r:
                return r.read().decode()
        except (OSError, http.client.HTTPException):
            return ""

    def metric_sum(self, name, text=None):
        text = self.metrics() if text is None else text
        return sum(float(m) for m in re.findall(rf"^{name}{{[^}}]*}} (\S+)$", text, re.M))

    def online(self):
        return int(self.metric_sum("korvale_module_up"))

    def cpu_seconds(self):
        with open(f"/proc/{self.monitor.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def memory(self):
        with open(f"/proc/{self.monitor.pid}/status") as f:
            status = f.read()
        kb = lambda key: int(re.search(rf"^{key}:\s+(\d+)", status, re.M).group(1))
        return kb("VmHWM") / 1024, kb("VmRSS") / 1024

    def close(self):
        if self.monitor and self.monitor.poll() is None:
            self.monitor.send_signal(signal.SIGTERM)
            self.monitor.wait(timeout=5)
        for p in list(self.sims.values()) + [self.broker]:
            if p and p.poll() is None:
                p.terminate()
                p.wait(timeout=5)


def load(args, bench):
    bench.start_broker()
    for i in range(args.modules):
        bench.start_sim(i)
    bench.start_monitor()
    time.sleep(args.warmup)
    text0 = bench.metrics()
    frames0, cpu0, t0 = bench.metric_sum("korvale_frames_total", text0), bench.cpu_seconds(), time.monotonic()
    received0 = bench.metric_sum("korvale_frames_received_total", text0)
    time.sleep(args.seconds)
    text1 = bench.metrics()
    frames1, cpu1, t1 = bench.metric_sum("korvale_frames_total", text1), bench.cpu_seconds(), time.monotonic()
    received1 = bench.metric_sum("korvale_frames_received_total", text1)
    hwm, rss = bench.memory()
    print(f"modules={args.modules} rate={args.rate}Hz seconds={t1 - t0:.1f} "
          f"cpu={100 * (cpu1 - cpu0) / (t1 - t0):.1f}% of one core "
          f"frames/s={(frames1 - frames0) / (t1 - t0):.1f} (sent {args.modules * args.rate}, "
          f"received {(received1 - received0) / (t1 - t0):.1f}) "
          f"VmHWM={hwm:.1f}MB VmRSS={rss:.1f}MB online={bench.online()}/{args.modules}")


class SlowSockets(threading.Thread):
    """Connections that send a request's header a byte a second, reopened when closed."""

    def __init__(self, port, count):
        super().__init__(daemon=True)
        self.port, self.count, self.stop, self.reopened = port, count, threading.Event(), 0

    def run(self):
        request = b"GET /metrics HTTP/1.1\r\nHost: x\r\n" + b"X-Slow: " + b"a" * 4000
        socks = [None] * self.count
        sent = [0] * self.count
        while not self.stop.is_set():
            for i in range(self.count):
                try:
                    if socks[i] is None:
                        # From another loopback address, as a client elsewhere would:
                        # the service caps connections per address, and the probes
                        # come from 127.0.0.1.
                        socks[i] = socket.create_connection(("127.0.0.1", self.port), timeout=1,
                                                            source_address=("127.0.0.2", 0))
                        sent[i] = 0
                    socks[i].send(request[sent[i] % len(request):][:1])
                    sent[i] += 1
                except OSError:
                    if socks[i] is not None:
                        socks[i].close()
                        self.reopened += 1
                    socks[i] = None
            self.stop.wait(1)
        for s in socks:
            if s is not None:
                s.close()


class MetricsProbe(threading.Thread):
    """/metrics asked every 2 s with a 1 s limit: probes missed and the slowest answer."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port, self.stop = port, threading.Event()
        self.asked = self.missed = 0
        self.slowest = 0.0

    def run(self):
        while not self.stop.wait(2):
            t0 = time.monotonic()
            self.asked += 1
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/metrics", timeout=1) as r:
                    ok = r.status == 200 and b"korvale_module_up" in r.read()
            except (OSError, http.client.HTTPException):
                ok = False
            self.missed += 0 if ok else 1
            self.slowest = max(self.slowest, time.monotonic() - t0)


def soak(args, bench):
    bench.start_broker()
    for i in range(args.modules):
        bench.start_sim(i)
    bench.start_monitor()
    slow, probe = SlowSockets(bench.http_port, args.slow_sockets), MetricsProbe(bench.http_port)
    slow.start()
    probe.start()
    start = time.monotonic()
    next_broker, next_unplug, unplugged, replug_at = 300, 180, None, None
    minute, rss_first = 0, None
    broker_restarts = unplugs = 0
    while True:
        elapsed = time.monotonic() - start
        if elapsed >= args.minutes * 60:
            break
        if elapsed >= next_broker:
            bench.stop_broker()
            time.sleep(2)
            bench.start_broker()
            broker_restarts += 1
            next_broker += 300
        if elapsed >= next_unplug and unplugged is None:
            unplugged = unplugs % args.modules
            bench.stop_sim(unplugged)
            unplugs += 1
            replug_at = elapsed + 10
            next_unplug += 180
        if unplugged is not None and elapsed >= replug_at:
            bench.start_sim(unplugged)
            unplugged = None
        if elapsed >= minute * 60:
            hwm, rss = bench.memory()
            rss_first = rss if minute == 1 else rss_first
            text = bench.metrics()
            print(f"minute {minute:3d}: VmRSS={rss:.1f}MB VmHWM={hwm:.1f}MB "
                  f"online={int(bench.metric_sum('korvale_module_up', text))} "
                  f"dropped={int(bench.metric_sum('korvale_mqtt_dropped_total', text))} "
                  f"connects={int(bench.metric_sum('korvale_mqtt_connects_total', text))}", flush=True)
            minute += 1
        time.sleep(0.5)
    time.sleep(12)  # the last unplugged module is back
    slow.stop.set()
    probe.stop.set()
    probe.join()
    hwm, rss = bench.memory()
    text = bench.metrics()
    connects = int(bench.metric_sum("korvale_mqtt_connects_total", text))
    print(f"end after {args.minutes} min: VmRSS={rss:.1f}MB (minute 1: {rss_first or rss:.1f}MB, "
          f"growth {rss - (rss_first or rss):+.1f}MB) VmHWM={hwm:.1f}MB broker restarts={broker_restarts} "
          f"unplugs={unplugs} reconnects={connects - args.modules} "
          f"dropped={int(bench.metric_sum('korvale_mqtt_dropped_total', text))} "
          f"frames={int(bench.metric_sum('korvale_frames_total', text))} "
          f"online={int(bench.metric_sum('korvale_module_up', text))}/{args.modules} "
          f"/metrics probes={probe.asked} missed={probe.missed} slowest={probe.slowest * 1000:.0f}ms "
          f"slow sockets={args.slow_sockets} (ended by the service and reopened {slow.reopened} times)")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("mode", choices=["load", "soak"])
    p.add_argument("build")
    p.add_argument("--modules", type=int, default=1)
    p.add_argument("--rate", type=float, default=8, choices=sorted(RATE_CODES))
    p.add_argument("--seconds", type=float, default=30)
    p.add_argument("--warmup", type=float, default=10)
    p.add_argument("--minutes", type=float, default=30)
    p.add_argument("--slow-sockets", type=int, default=20)
    args = p.parse_args()
    with tempfile.TemporaryDirectory(prefix="korvale-measure-") as workdir:
        bench = Bench(os.path.abspath(args.build), args.modules, args.rate, workdir)
        try:
            load(args, bench) if args.mode == "load" else soak(args, bench)
        finally:
            bench.close()


if __name__ == "__main__":
    sys.exit(main())
