// The page at "/": plain HTML, CSS and a few lines of script, no framework. One tile
// per module with its live MJPEG stream and its readings; the readings are renewed
// from /modules.json once a second. A token in the page's own address is passed on.
// A stream that ends or fails (the service restarts, the network drops) is opened
// again: at once when the service answers again after not answering, when a module
// comes back up or its frame count starts over, and otherwise after an error with a
// growing pause (1 s up to 10 s). Each picture says how it stands in data-stream
// ("connecting", "live" or "lost") and how often it was opened in data-opened.

#include "monitor/HttpServer.h"

// Builds the page as one string: the version text goes between two raw literals, so it lands in
// the footer just before the metrics link. The addresses the script uses ("modules.json",
// "metrics", "modules/<m>/stream.mjpg") are relative, so they resolve against "/". withToken adds
// the token as a query parameter, using "&" when the address already has "?". For example, with
// token "x", "modules/a/stream.mjpg?n=3" becomes "modules/a/stream.mjpg?n=3&token=x".
std::string IndexPage(const std::string &version) {
    // Each failed stream gets one pending retry. The error handler sets a timer only while retry
    // is null, and openStream clears that timer first, so a later reopen cancels an earlier retry.
    // The pause doubles with each error and is capped: 1, 2, 4, 8, 10, 10 s. A load resets it to 1
    // s. A fetch that throws sets away; the next good answer calls show with true, and show
    // reopens every tile it already knew. A new tile opens its stream in tileFor, so it is not
    // reopened. A non-OK status changes only the summary and leaves away as it was.
    return R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Korvale monitor</title>
<style>
  body { margin: 0; font-family: sans-serif; background: #16181c; color: #e8e8e8; }
  header { padding: 12px 20px; background: #22252b; display: flex; align-items: baseline; gap: 16px; }
  header h1 { margin: 0; font-size: 20px; }
  header span { color: #9aa0a8; font-size: 13px; }
  main { display: flex; flex-wrap: wrap; gap: 16px; padding: 16px; }
  @media (max-width: 480px) {
    header { padding: 10px 12px; flex-wrap: wrap; gap: 4px 12px; }
    main { padding: 8px; gap: 8px; }
    .tile { padding: 8px; }
  }
  .tile { background: #22252b; border-radius: 8px; padding: 10px; width: 592px; max-width: 100%;
          box-sizing: border-box; border: 2px solid transparent; }
  .tile.alarm { border-color: #e0413a; }
  .tile.down { opacity: 0.55; }
  .tile h2 { margin: 0 0 8px; font-size: 17px; display: flex; justify-content: space-between; }
  .status { font-size: 13px; padding: 2px 8px; border-radius: 10px; background: #3a3f47; }
  .status.online { background: #22733a; }
  .status.offline { background: #7a2a2a; }
  .tile img { width: 100%; display: block; background: #000; aspect-ratio: 592 / 384; }
  .readings { display: flex; flex-wrap: wrap; column-gap: 14px; row-gap: 2px; margin-top: 8px; font-size: 15px; }
  .readings > span { white-space: nowrap; }
  .readings b { font-variant-numeric: tabular-nums; white-space: nowrap; }
  .alarms { margin-top: 6px; font-size: 13px; display: flex; flex-wrap: wrap; gap: 6px; }
  .alarms span { padding: 2px 8px; border-radius: 10px; background: #3a3f47; }
  .alarms span.on { background: #e0413a; color: #fff; }
  .diffs { margin-top: 6px; font-size: 13px; display: flex; flex-wrap: wrap; column-gap: 14px; }
  .diffs span { white-space: nowrap; }
  footer { padding: 0 20px 16px; color: #9aa0a8; font-size: 12px; }
  a { color: #8ab4f8; }
</style>
</head>
<body>
<header><h1>Korvale monitor</h1><span id="summary">connecting…</span></header>
<main id="tiles"></main>
<footer>korvale-monitor )HTML" +
           version + R"HTML( · <a id="metrics" href="metrics">metrics</a></footer>
<script>
"use strict";
const token = new URLSearchParams(location.search).get("token");
const withToken = (url) => token ? url + (url.includes("?") ? "&" : "?") + "token=" + encodeURIComponent(token) : url;
document.getElementById("metrics").href = withToken("metrics");
const tiles = new Map();
const fmt = (v) => v === null || v === undefined ? "–" : v.toFixed(1) + " °C";

function tileFor(m) {
  let t = tiles.get(m.name);
  if (t) return t;
  t = document.createElement("section");
  t.className = "tile";
  const base = "modules/" + encodeURIComponent(m.name) + "/";
  t.innerHTML = '<h2><span class="name"></span><span class="status"></span></h2>' +
    '<img alt="">' +
    '<div class="readings"><span>max <b class="max"></b></span> <span>min <b class="min"></b></span>' +
    ' <span>avg <b class="avg"></b></span> <span class="fps"></span></div><div class="diffs"></div><div class="alarms"></div>';
  t.querySelector(".name").textContent = m.name;
  t.querySelector(".name").title = "snapshot: " + base + "snapshot.jpg";
  const img = t.querySelector("img");
  img.alt = "thermal picture of " + m.name;
  t.stream = { img, url: base + "stream.mjpg", opened: 0, retry: null, pause: 1000 };
  img.addEventListener("load", () => {
    img.dataset.stream = "live";
    t.stream.pause = 1000;
  });
  img.addEventListener("error", () => {
    img.dataset.stream = "lost";
    // Opened again after a pause that grows while the service stays away.
    if (t.stream.retry === null) {
      t.stream.retry = setTimeout(() => openStream(t), t.stream.pause);
      t.stream.pause = Math.min(t.stream.pause * 2, 10000);
    }
  });
  openStream(t);
  document.getElementById("tiles").appendChild(t);
  tiles.set(m.name, t);
  return t;
}

// (Re)opens the tile's stream: a new address each time, so the browser asks anew.
function openStream(t) {
  const s = t.stream;
  if (s.retry !== null) clearTimeout(s.retry);
  s.retry = null;
  s.opened++;
  s.img.dataset.stream = "connecting";
  s.img.dataset.opened = String(s.opened);
  s.img.src = withToken(s.url + "?n=" + s.opened);
}

function show(modules, answeredAgain) {
  let up = 0, alarms = 0;
  for (const m of modules) {
    const known = tiles.has(m.name);
    const t = tileFor(m);
    // The service came back, the module came back up or started counting anew (the
    // service restarted between two looks): the stream it had is gone.
    if (known && (answeredAgain || (m.up && !t.wasUp) || m.frames < t.frames)) openStream(t);
    t.wasUp = m.up;
    t.frames = m.frames;
    const on = m.alarms.filter((a) => a.active).length;
    up += m.up ? 1 : 0;
    alarms += on;
    t.classList.toggle("alarm", on > 0);
    t.classList.toggle("down", !m.up);
    const s = t.querySelector(".status");
    s.textContent = m.up ? "online" : "offline";
    s.className = "status " + (m.up ? "online" : "offline");
    t.querySelector(".max").textContent = fmt(m.max);
    t.querySelector(".min").textContent = fmt(m.min);
    t.querySelector(".avg").textContent = fmt(m.avg);
    t.querySelector(".fps").textContent = m.up ? m.fps + " frames/s" : "";
    // The differences the alarms watch ("Δ hot.max - cold.avg 12.3 °C"), while readings come.
    const diffs = Object.entries(m.differences || {});
    t.querySelector(".diffs").replaceChildren(...diffs.map(([name, value]) => {
      const e = document.createElement("span");
      e.textContent = "Δ " + name + " " + fmt(value);
      return e;
    }));
    const box = t.querySelector(".alarms");
    box.replaceChildren(...m.alarms.map((a) => {
      const e = document.createElement("span");
      e.textContent = a.name + ": " + (a.active ? "ON" : "OFF");
      if (a.active) e.className = "on";
      return e;
    }));
  }
  document.getElementById("summary").textContent =
    modules.length + (modules.length === 1 ? " module, " : " modules, ") + up + " online, " +
    alarms + (alarms === 1 ? " alarm on" : " alarms on");
}

let away = false;  // the last look found no service
async function refresh() {
  try {
    const r = await fetch(withToken("modules.json"), { cache: "no-store" });
    if (r.ok) {
      const modules = await r.json();
      show(modules, away);
      away = false;
    } else {
      document.getElementById("summary").textContent = "the service answered " + r.status;
    }
  } catch (e) {
    away = true;
    document.getElementById("summary").textContent = "the service does not answer";
  }
}
refresh();
setInterval(refresh, 1000);
</script>
</body>
</html>
)HTML";
}
