#!/usr/bin/env bash
# Installs a build the ways a packager and a user do and checks where every file
# lands; the configuration belongs in /etc whatever the prefix:
#   DESTDIR=ROOT, prefix /usr (how CPack stages the Debian package)
#     -> ROOT/usr/bin/..., ROOT/etc/korvale/monitor.toml
#   prefix ROOT/usr, no DESTDIR (a staged tree)  -> ROOT/usr/..., ROOT/etc/korvale/
#   prefix ROOT/opt/korvale, no DESTDIR           -> ROOT/opt/korvale/..., its etc/korvale/
# and a second installation over an edited configuration keeps it, the example going
# beside it as monitor.toml.dist. Each installed program answers --version with its
# name and version.
#   InstallLayout.sh BUILD_DIR VERSION WITH_UI(0|1)
set -euo pipefail
build=$1 version=$2 with_ui=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

programs=(korvale-sim korvale-replay korvale-monitor)
[ "$with_ui" = 1 ] && programs+=(korvale)

# The files every installation holds, relative to the prefix.
expect_tree() {  # expect_tree LABEL PREFIX_DIR ETC_DIR
  local label=$1 prefix=$2 etc=$3
  for p in "${programs[@]}"; do
    [ -x "$prefix/bin/$p" ] || fail "$label: bin/$p is missing"
    [ -f "$prefix/share/man/man1/$p.1.gz" ] || fail "$label: no manual page $p.1.gz"
  done
  for f in lib/systemd/system/korvale-monitor.service lib/sysusers.d/korvale-monitor.conf \
           share/doc/korvale/copyright share/doc/korvale/changelog.Debian.gz; do
    [ -f "$prefix/$f" ] || fail "$label: $f is missing"
  done
  [ -f "$etc/korvale/monitor.toml" ] || fail "$label: ${etc#$root}/korvale/monitor.toml is missing"
  [ -e "$etc/korvale/monitor.toml.dist" ] && fail "$label: a fresh installation has monitor.toml.dist"
  cmp -s "$etc/korvale/monitor.toml" "$src_config" || fail "$label: the installed configuration is not the example"
  # Nothing but the prefix and the configuration's folder.
  local stray
  stray=$(find "$root/$label" -mindepth 1 -type f | grep -v -e "^$prefix/" -e "^$etc/korvale/" || true)
  [ -z "$stray" ] || fail "$label: files outside the prefix and $etc: $stray"
  return 0
}
src_config=$(dirname "$0")/../../packaging/monitor.toml

# 1. As CPack stages the package: DESTDIR with the prefix /usr.
mkdir -p "$root/destdir"
if said=$(DESTDIR="$root/destdir" cmake --install "$build" --prefix /usr 2>&1); then
  expect_tree destdir "$root/destdir/usr" "$root/destdir/etc"
  for p in "${programs[@]}"; do
    out=$(QT_QPA_PLATFORM=offscreen "$root/destdir/usr/bin/$p" --version 2>&1) || true
    [ "$out" = "$p $version" ] || fail "$p --version printed '$out', not '$p $version'"
  done
else
  fail "install with DESTDIR and prefix /usr failed: $said"
fi

# 2. A staged tree given as the prefix ROOT/usr.
mkdir -p "$root/staged"
if said=$(env -u DESTDIR cmake --install "$build" --prefix "$root/staged/usr" 2>&1); then
  expect_tree staged "$root/staged/usr" "$root/staged/etc"
  # Installing again over an edited configuration keeps the edit.
  echo '# edited' >>"$root/staged/etc/korvale/monitor.toml"
  env -u DESTDIR cmake --install "$build" --prefix "$root/staged/usr" >/dev/null
  tail -n 1 "$root/staged/etc/korvale/monitor.toml" | grep -qx '# edited' ||
    fail "a second installation replaced the edited configuration"
  cmp -s "$root/staged/etc/korvale/monitor.toml.dist" "$src_config" ||
    fail "a second installation did not put the example beside the edited configuration"
else
  fail "install with prefix ROOT/usr failed: $said"
fi

# 3. A prefix of its own: the configuration goes under it.
mkdir -p "$root/opt"
if said=$(env -u DESTDIR cmake --install "$build" --prefix "$root/opt/korvale" 2>&1); then
  expect_tree opt "$root/opt/korvale" "$root/opt/korvale/etc"
else
  fail "install with prefix ROOT/opt/korvale failed: $said"
fi

# 4. DESTDIR with a prefix of its own.
mkdir -p "$root/destopt"
if said=$(DESTDIR="$root/destopt" cmake --install "$build" --prefix /opt/korvale 2>&1); then
  expect_tree destopt "$root/destopt/opt/korvale" "$root/destopt/opt/korvale/etc"
else
  fail "install with DESTDIR and prefix /opt/korvale failed: $said"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install layout in order: DESTDIR with /usr, staged ROOT/usr, own prefix, DESTDIR with own prefix"
