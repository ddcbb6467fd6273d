#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test:
#   1. a full build with AddressSanitizer + UndefinedBehaviorSanitizer, all tests;
#   2. a ThreadSanitizer build of the threaded core, its tests labelled "threads";
#   3. the Debian package: a Release build of the installed programs, lintian, and
#      apt-get install, run, remove and purge (tests/packaging/check-deb.sh; as root).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# ccache, where present, serves files compiled before (in this or another clone: paths
# are taken relative to the checkout).
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKORVALE_SANITIZE=address,undefined -DKORVALE_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600

echo "== ThreadSanitizer build (threaded core) =="
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVALE_SANITIZE=thread -DKORVALE_BUILD_UI=OFF -DKORVALE_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads --timeout 600

echo "== Debian package (build, lintian, install, run, remove) =="
bash tests/packaging/check-deb.sh
