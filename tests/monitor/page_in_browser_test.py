#!/usr/bin/env python3
"""The service's page in headless Chromium, against the real service on loopback with
two virtual modules:

1. on a 390-pixel phone screen the page does not scroll sideways and no reading
   wraps between its number and its unit;
2. both pictures are live (not black, and changing);
3. the service stops and starts again on the same port: both pictures come back live.

Chromium is driven over its DevTools protocol on a pipe (--remote-debugging-pipe:
JSON messages ended by a NUL byte on file descriptors 3 and 4), with the standard
library only. A screenshot of the phone screen is left as page-390.png in the
working folder.

    page_in_browser_test.py KORVALE_MONITOR [CHROMIUM]

Exits 77 (skipped) when Chromium is not installed.
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
PHONE_WIDTH = 390


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Service:
    def __init__(self, exe, config):
        self.exe, self.config, self.proc = exe, config, None

    def start(self, port):
        self.proc = subprocess.Popen([self.exe, "--config", self.config],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # Up when both modules have readings.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError("the service ended: " + self.proc.stderr.read().decode(errors="replace"))
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/modules.json", timeout=2) as r:
                    modules = json.load(r)
                if len(modules) == 2 and all(m["up"] and m["max"] is not None for m in modules):
                    return
            except OSError:
                pass
            time.sleep(0.2)
        raise AssertionError("the service did not come up with both modules")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None


class Browser:
    """Headless Chromium with one page, spoken to over the DevTools pipe."""

    def __init__(self, chromium, profile):
        to_r, self.to_w = os.pipe()
        self.from_r, from_w = os.pipe()

        # In the child: the pipe's ends on 3 and 4 (through spare numbers, as either
        # may be 3 or 4 already), every other file left as it is.
        def wire():
            r, w = os.dup(to_r), os.dup(from_w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        args = [chromium, "--headless", "--remote-debugging-pipe", "--user-data-dir=" + profile,
                "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--disable-extensions",
                "--hide-scrollbars", "--mute-audio", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.proc = subprocess.Popen(args, close_fds=False, preexec_fn=wire,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_r)
        os.close(from_w)
        self.buffer = b""
        self.next_id = 0
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]

    def call(self, method, params=None, session=None, timeout=20):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_w, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            while b"\0" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\0", 1)
                reply = json.loads(raw)
                if reply.get("id") == self.next_id:
                    if "error" in reply:
                        raise AssertionError(f"{method}: {reply['error']}")
                    return reply.get("result", {})
            if time.monotonic() > deadline:
                raise AssertionError(f"{method}: no answer from Chromium")
            chunk = os.read(self.from_r, 1 << 16)
            if not chunk:
                raise AssertionError("Chromium ended")
            self.buffer += chunk

    def page(self, method, params=None):
        return self.call(method, params, self.session)

    def evaluate(self, expression):
        result = self.page("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise AssertionError(f"page script failed: {result['exceptionDetails']}")
        return result["result"].get("value")

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except (AssertionError, OSError):
            pass
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.to_w)
        os.close(self.from_r)


# Each picture drawn twice, 600 ms apart: its size, its mean brightness and whether it
# changed (a live stream of the virtual module's noisy scene changes every frame).
PICTURES = """(async () => {
  const draw = (img) => {
    if (!img.complete || img.naturalWidth === 0) return null;
    const c = document.createElement("canvas");
    c.width = 64; c.height = 48;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0, 64, 48);
    return Array.from(g.getImageData(0, 0, 64, 48).data);
  };
  const imgs = Array.from(document.querySelectorAll(".tile img"));
  const first = imgs.map(draw);
  await new Promise((r) => setTimeout(r, 600));
  return imgs.map((img, i) => {
    const a = first[i], b = draw(img);
    if (!a || !b) return { live: false, mean: 0, changed: false, opened: img.dataset.opened || "" };
    let sum = 0, changed = false;
    for (let k = 0; k < b.length; k += 4) {
      sum += b[k] + b[k + 1] + b[k + 2];
      if (a[k] !== b[k] || a[k + 1] !== b[k + 1] || a[k + 2] !== b[k + 2]) changed = true;
    }
    const mean = sum / (b.length / 4) / 3;
    return { live: mean > 8 && changed, mean, changed, opened: img.dataset.opened || "" };
  });
})()"""

# Every reading: how many lines its text takes, as a whole ("max 25.3 °C") and as
# its number with the unit; and how wide the page is against the screen.
LAYOUT = """(() => {
  const lines = (el) => {
    const r = document.createRange();
    r.selectNodeContents(el);
    return new Set(Array.from(r.getClientRects()).filter((q) => q.width > 0).map((q) => Math.round(q.top))).size;
  };
  const readings = Array.from(document.querySelectorAll(".readings b")).map((b) => ({
    text: (b.parentElement.matches(".readings") ? "" : b.parentElement.textContent),
    value: b.textContent,
    lines: lines(b),
    withLabel: b.parentElement.matches(".readings") ? 1 : lines(b.parentElement),
  }));
  return { readings, scrollWidth: document.documentElement.scrollWidth, innerWidth: window.innerWidth,
           summary: document.getElementById("summary").textContent };
})()"""


def wait_for(what, check, timeout):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = check()
        if last[0]:
            return last[1]
        time.sleep(0.25)
    raise AssertionError(f"{what}: not within {timeout} s (last seen: {last[1]})")


def pictures_live(browser):
    pictures = browser.evaluate(PICTURES)
    return (len(pictures) == 2 and all(p["live"] for p in pictures), pictures)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    monitor = sys.argv[1]
    chromium = sys.argv[2] if len(sys.argv) > 2 else (shutil.which("chromium") or shutil.which("chromium-browser"))
    if not chromium or not os.path.exists(chromium):
        print("SKIPPED: Chromium is not installed (apt install chromium); the page was not tried in a browser")
        return SKIP

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="korvale-page-")
    port = free_port()
    config = os.path.join(work, "monitor.toml")
    with open(config, "w") as f:
        f.write(f'[http]\nlisten = "127.0.0.1:{port}"\n'
                '[[module]]\nname = "kiln"\nport = "SIM"\nscene = "hotspot"\n'
                '[[module]]\nname = "furnace-door-left"\nport = "SIM"\nrange = "auto"\n')
    service = Service(monitor, config)
    browser = None
    try:
        service.start(port)
        browser = Browser(chromium, os.path.join(work, "profile"))
        browser.page("Emulation.setDeviceMetricsOverride",
                     {"width": PHONE_WIDTH, "height": 844, "deviceScaleFactor": 1, "mobile": True})
        browser.page("Page.enable")
        browser.page("Page.navigate", {"url": f"http://127.0.0.1:{port}/"})

        before = wait_for("both pictures live", lambda: pictures_live(browser), 15)
        print("pictures live:", before)

        layout = wait_for("readings shown", lambda: (lambda l: (
            len(l["readings"]) == 6 and all("°C" in r["value"] for r in l["readings"]), l))(
                browser.evaluate(LAYOUT)), 5)
        shot = browser.page("Page.captureScreenshot", {"format": "png"})["data"]
        with open("page-390.png", "wb") as f:
            import base64
            f.write(base64.b64decode(shot))
        print("layout at", PHONE_WIDTH, "px:", layout)
        wrapped = [r for r in layout["readings"] if r["lines"] != 1 or r["withLabel"] != 1]
        assert not wrapped, f"readings wrap on a {PHONE_WIDTH}-pixel screen: {wrapped}"
        assert layout["scrollWidth"] <= layout["innerWidth"], \
            f"the page is {layout['scrollWidth']} px wide on a {layout['innerWidth']} px screen"

        # The service goes away and comes back on the same port.
        service.stop()
        wait_for("the page notices the service is away",
                 lambda: (lambda s: ("does not answer" in s, s))(browser.evaluate(
                     'document.getElementById("summary").textContent')), 10)
        service.start(port)
        after = wait_for("both pictures live again after the restart", lambda: pictures_live(browser), 15)
        print("pictures live again:", after)
        print(f"passed in {time.monotonic() - started:.1f} s")
        return 0
    finally:
        if browser:
            browser.close()
        service.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as e:
        print("FAILED:", e)
        sys.exit(1)
