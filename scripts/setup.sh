#!/usr/bin/env bash
# Installs the Debian packages Korvale needs to build, test and run.
# Idempotent: prints nothing and touches nothing when every package is present.
set -euo pipefail

# libqt6opengl6-dev: the OpenGL module that the Qt Charts build files require.
# desktop-file-utils and appstream: the validators that the packaging test runs over
# the installed desktop entry and AppStream description.
# The monitoring service: libmosquitto (MQTT client), toml++ (configuration),
# cpp-httplib (HTTP server), libsystemd (readiness and watchdog); mosquitto is the real
# broker its tests start on a loopback port, mosquitto-clients their MQTT client, and
# systemd for `systemd-analyze verify` of the unit; libssl-dev (OpenSSL) checks the
# broker's certificate and the CA file; openssl makes the test certificates;
# prometheus provides promtool, which checks the service's /metrics.
# Exports: libtiff, netCDF, FFmpeg's libraries (libavfilter for the GIF's one palette);
# their tests read the files back with the readers users open them with: numpy,
# tifffile, netCDF4, xarray, pandas, GDAL's tools and ffprobe.
# qt6-wayland: the window also runs in a Wayland session.
# ccache: rebuilds of unchanged files are taken from the cache (the scripts use it when present).
# lintian, fakeroot, dpkg-dev and file: the package check builds the .deb and lints it.
# libhwy-dev (Highway): the picture chain and sensor maths dispatched at run time to the
# widest vectors the processor has.
# GStreamer: the visible camera (core, base and good plugins: v4l2src, videoconvert, jpeg),
# the service's RTSP streams (gst-rtsp-server, x264enc from the ugly plugins) and
# gstreamer1.0-tools/-libav for the tests that play those streams back with rtspsrc.
# pybind11-dev, python3-dev and python3-pytest: the Python package and its tests.
# chromium: the service's page is checked in a headless browser.
packages=(
  qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libjpeg-dev libgtest-dev libbenchmark-dev
  xvfb xauth fonts-wqy-microhei fonts-liberation2 fonts-dejavu-core cmake ninja-build g++ clang-format git
  desktop-file-utils appstream
  libmosquitto-dev mosquitto mosquitto-clients libtomlplusplus-dev libcpp-httplib-dev libsystemd-dev systemd
  libssl-dev openssl prometheus
  libtiff-dev libnetcdf-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libavfilter-dev
  python3-numpy python3-tifffile python3-netcdf4 python3-xarray python3-pandas gdal-bin ffmpeg qt6-wayland ccache
  lintian fakeroot dpkg-dev file
  libhwy-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools libgstrtspserver-1.0-dev
  pybind11-dev python3-dev python3-pytest chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; run as root (or install them with sudo apt-get install)" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
