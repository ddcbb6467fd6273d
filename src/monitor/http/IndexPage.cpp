// The page at "/": plain HTML, CSS and a few lines of script, no framework. One tile
// per module with its live MJPEG stream and its readings; the readings are renewed
// from /modules.json once a second. A token in the page's own address is passed on.

#include "monitor/HttpServer.h"

std::string IndexPage(const std::string &version) {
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
  .tile { background: #22252b; border-radius: 8px; padding: 10px; width: 592px; max-width: 100%;
          box-sizing: border-box; border: 2px solid transparent; }
  .tile.alarm { border-color: #e0413a; }
  .tile.down { opacity: 0.55; }
  .tile h2 { margin: 0 0 8px; font-size: 17px; display: flex; justify-content: space-between; }
  .status { font-size: 13px; padding: 2px 8px; border-radius: 10px; background: #3a3f47; }
  .status.online { background: #22733a; }
  .status.offline { background: #7a2a2a; }
  .tile img { width: 100%; display: block; background: #000; aspect-ratio: 592 / 384; }
  .readings { display: flex; gap: 18px; margin-top: 8px; font-size: 15px; }
  .readings b { font-variant-numeric: tabular-nums; }
  .alarms { margin-top: 6px; font-size: 13px; display: flex; flex-wrap: wrap; gap: 6px; }
  .alarms span { padding: 2px 8px; border-radius: 10px; background: #3a3f47; }
  .alarms span.on { background: #e0413a; color: #fff; }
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
    '<div class="readings">max <b class="max"></b> min <b class="min"></b> avg <b class="avg"></b>' +
    ' <span class="fps"></span></div><div class="alarms"></div>';
  t.querySelector(".name").textContent = m.name;
  t.querySelector("img").alt = "thermal picture of " + m.name;
  t.querySelector("img").src = withToken(base + "stream.mjpg");
  t.querySelector(".name").title = "snapshot: " + base + "snapshot.jpg";
  document.getElementById("tiles").appendChild(t);
  tiles.set(m.name, t);
  return t;
}

function show(modules) {
  let up = 0, alarms = 0;
  for (const m of modules) {
    const t = tileFor(m);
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

async function refresh() {
  try {
    const r = await fetch(withToken("modules.json"), { cache: "no-store" });
    if (r.ok) show(await r.json());
    else document.getElementById("summary").textContent = "the service answered " + r.status;
  } catch (e) {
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
