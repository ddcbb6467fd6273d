#!/usr/bin/env bash
# Builds the Debian package dist/korvale_<version>-<revision>_<architecture>.deb: a Release
# build of the program and its three tools, installed under /usr and packed by CPack; and,
# where pybind11 is installed, dist/python3-korvale_<version>-<revision>_<architecture>.deb,
# the Python package korvale.
# Install it with: apt-get install ./dist/korvale_<version>-1_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# CPack's Debian generator reads the package's library dependencies off the
# programs with dpkg-shlibdeps (dpkg-dev) and tells programs from other files with
# file. Installed like scripts/setup.sh does: only what is missing, silently.
packages=(dpkg-dev file)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -ne 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "package: missing packages: ${missing[*]}; run as root (or install them with sudo apt-get install)" >&2
    exit 1
  fi
  echo "package: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ccache, where present, serves files compiled before (as in scripts/test.sh).
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The install step builds only what it installs (not the tests), so CPack does not
# build the whole tree. Debian's hardening flags (dpkg-buildflags with
# hardening=+all, less its debugging information, which stripping drops anyway):
# stack protector, checked string and memory functions, read-only relocations bound
# at start.
hardening="-fstack-protector-strong -Wformat -Werror=format-security -D_FORTIFY_SOURCE=2"
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALE_BUILD_BENCH=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$hardening" -DCMAKE_CXX_FLAGS="$hardening" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" -DCMAKE_MODULE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" >/dev/null
targets=(korvale korvale-sim korvale-replay korvale-monitor korvale-manpage korvale-changelog)
# The Python package (python3-korvale), where pybind11 was found.
if grep -q '^KORVALE_BUILD_PYTHON:BOOL=ON' build-package/CMakeCache.txt; then
  targets+=(korvale_python)
fi
cmake --build build-package -j "$(nproc)" --target "${targets[@]}"

rm -rf build-package/cpack
cpack --config build-package/CPackConfig.cmake -B "$PWD/build-package/cpack"
mkdir -p dist
shopt -s nullglob
debs=(build-package/cpack/*.deb)
expected=1
[ "${targets[-1]}" = korvale_python ] && expected=2
[ ${#debs[@]} -eq "$expected" ] || { echo "package: expected $expected packages, found ${#debs[@]}" >&2; exit 1; }
for deb in "${debs[@]}"; do
  mv -f "$deb" dist/
  echo "package: dist/$(basename "$deb")"
done
