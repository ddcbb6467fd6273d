#!/usr/bin/env bash
# The Debian package end to end, as an administrator gets it: built from the checkout
# (scripts/package.sh), checked by lintian, installed with apt-get, each program run
# from /usr/bin, the monitoring service's example configuration checked, then removed
# and purged. Installing needs root: as another user the check is skipped.
#   bash tests/packaging/check-deb.sh
# Closes with "package: N passed, M failed"; exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" -ne 0 ]; then
  echo "package: skipped (installing the package needs root)"
  exit 0
fi

passed=0 failed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
check() {  # check DESCRIPTION COMMAND...: passes when the command succeeds
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
started=$SECONDS
finish() {
  echo "package: the stage took $((SECONDS - started)) s"
  echo "package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

# lintian reads the package; installed like scripts/setup.sh does when missing.
if ! command -v lintian >/dev/null; then
  echo "package: installing lintian"
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends lintian >/dev/null; } ||
    { fail "lintian could not be installed"; finish; }
fi

version=$(sed -n 's/^project(Korvale VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
programs=(korvale korvale-sim korvale-replay korvale-monitor)

# 1. The package, built from this checkout.
rm -f dist/korvale_*.deb dist/python3-korvale_*.deb
if bash scripts/package.sh; then
  pass "scripts/package.sh built the package"
else
  fail "scripts/package.sh"
  finish
fi
shopt -s nullglob
debs=(dist/korvale_*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || { fail "expected one dist/korvale_*.deb, found ${#debs[@]}"; finish; }
deb=${debs[0]}
echo "package: $deb"

# 2. Its control fields: version with a Debian revision, section, priority, library
# dependencies read off the programs, and the configuration as a conffile.
field() { dpkg-deb -f "$deb" "$1"; }
check "version $version-1" test "$(field Version)" = "$version-1"
check "section science, priority optional" test "$(field Section) $(field Priority)" = "science optional"
depends=$(field Depends)
# Every shared library the programs link (their NEEDED entries) belongs to a package
# named in Depends, so apt-get brings all of them onto a bare machine.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dpkg-deb -x "$deb" "$stage"
dep_names=$(tr ',|' '\n\n' <<<"$depends" | awk 'NF {print $1}')
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
missing_deps=()
for p in "${programs[@]}"; do
  for lib in $(objdump -p "$stage/usr/bin/$p" | awk '$1 == "NEEDED" {print $2}'); do
    owner=$(dpkg -S "*/$multiarch/$lib" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$owner" ] || { missing_deps+=("$lib(no package)"); continue; }
    grep -qxF "$owner" <<<"$dep_names" || missing_deps+=("$lib($owner)")
  done
done
check "Depends names the package of every linked library${missing_deps:+ (missing: ${missing_deps[*]})}" \
  test ${#missing_deps[@]} -eq 0
check "Depends has Qt's platform plugins and the fonts" \
  bash -c 'grep -q "qt6-qpa-plugins" <<<"$1" && grep -q "fonts-dejavu-core" <<<"$1"' _ "$depends"
check "conffiles: /etc/korvale/monitor.toml" \
  bash -c 'dpkg-deb --ctrl-tarfile "$1" | tar -xOf - ./conffiles | grep -qx /etc/korvale/monitor.toml' _ "$deb"
for p in "${programs[@]}"; do
  if file -b "$stage/usr/bin/$p" | grep -q 'not stripped'; then stripped=no; else stripped=yes; fi
  check "usr/bin/$p stripped" test "$stripped" = yes
done

# 3. lintian: no error. Warnings are printed; those the package keeps on purpose are
# in its overrides.
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1)
[ -z "$lintian_out" ] || echo "$lintian_out"
errors=$(grep -c '^E: ' <<<"$lintian_out")
check "lintian: no error ($errors)" test "$errors" -eq 0

# 4. Installed with apt-get, fresh (a copy left by an earlier run is purged first).
if dpkg-query -W -f='${Status}' korvale 2>/dev/null | grep -q 'ok installed'; then
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq korvale >/dev/null
fi
if DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb"; then
  pass "apt-get install ./$deb"
else
  fail "apt-get install ./$deb"
  finish
fi

# 5. Each program answers from /usr/bin with its name and version.
for p in "${programs[@]}"; do
  check "/usr/bin/$p installed" test -x "/usr/bin/$p"
  out=$(QT_QPA_PLATFORM=offscreen "/usr/bin/$p" --version 2>&1)
  check "$p --version printed '$out'" test "$out" = "$p $version"
  check "manual page /usr/share/man/man1/$p.1.gz" bash -c 'dpkg -L korvale | grep -qx "/usr/share/man/man1/$1.1.gz"' _ "$p"
done

# 5b. python3-korvale, where the build made it: lintian-clean, installed beside korvale,
# and the package imported by the system's Python reads a recording of the installed
# korvale-sim as korvale-replay does.
shopt -s nullglob
pydebs=(dist/python3-korvale_*.deb)
shopt -u nullglob
if [ ${#pydebs[@]} -eq 1 ]; then
  pydeb=${pydebs[0]}
  check "python3-korvale version $version-1" test "$(dpkg-deb -f "$pydeb" Version)" = "$version-1"
  check "python3-korvale depends on python3-numpy" bash -c 'dpkg-deb -f "$1" Depends | grep -q python3-numpy' _ "$pydeb"
  lintian_py=$(lintian --tag-display-limit 0 "$pydeb" 2>&1)
  [ -z "$lintian_py" ] || echo "$lintian_py"
  check "lintian python3-korvale: no error or warning" test -z "$(grep -E '^[EW]: ' <<<"$lintian_py")"
  if DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$pydeb"; then
    pass "apt-get install ./$pydeb"
    check "python3-korvale in /usr/lib/python3/dist-packages/korvale" \
      bash -c 'dpkg -L python3-korvale | grep -q "^/usr/lib/python3/dist-packages/korvale/_korvale.*\.so$"'
    pywork=$(mktemp -d)
    /usr/bin/korvale-sim --record "$pywork/r.kvc" --frames 12 >/dev/null
    replayed=$(/usr/bin/korvale-replay "$pywork/r.kvc" | cut -d, -f1,5 | tr '\n' ' ')
    imported=$(cd / && /usr/bin/python3 -c 'import sys, korvale
print(" ".join("%d,%.17g" % (f.frame, f.ta) for f in korvale.open(sys.argv[1])), end=" ")' "$pywork/r.kvc" 2>&1)
    check "import korvale reads the frames korvale-replay reads" test "$imported" = "$replayed"
    rm -rf "$pywork"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq python3-korvale >/dev/null
    check "python3-korvale purged" test ! -e /usr/lib/python3/dist-packages/korvale
  else
    fail "apt-get install ./$pydeb"
  fi
fi

# 6. The monitoring service: the example configuration is sound, the user is made,
# the unit is installed and not enabled.
out=$(/usr/bin/korvale-monitor --check-config /etc/korvale/monitor.toml 2>&1)
status=$?
echo "$out"
check "korvale-monitor --check-config /etc/korvale/monitor.toml: sound" \
  bash -c '[ "$1" -eq 0 ] && grep -q "sound" <<<"$2"' _ "$status" "$out"
check "user korvale in group dialout" bash -c 'id -nG korvale 2>/dev/null | grep -qw dialout'
check "unit /usr/lib/systemd/system/korvale-monitor.service" test -f /usr/lib/systemd/system/korvale-monitor.service
check "the service is not enabled by installing" \
  test ! -e /etc/systemd/system/multi-user.target.wants/korvale-monitor.service

# An administrator's enabling survives a reinstallation (as it does an upgrade).
wants=/etc/systemd/system/multi-user.target.wants/korvale-monitor.service
systemctl enable korvale-monitor.service >/dev/null 2>&1
if [ -e "$wants" ] || [ -L "$wants" ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "./$deb" >/dev/null 2>&1
  check "an enabled service stays enabled through a reinstallation" test -L "$wants"
else
  echo "package: systemctl cannot enable units here; reinstallation not checked"
fi

# 7. Removed: the programs go, the configuration stays; purged: it goes too (and so
# does the enabled state).
if DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq korvale >/dev/null; then
  pass "apt-get remove korvale"
else
  fail "apt-get remove korvale"
fi
left=()
for p in "${programs[@]}"; do
  [ -e "/usr/bin/$p" ] && left+=("$p")
  command -v "$p" >/dev/null && left+=("$p(in PATH)")
done
check "the programs are gone after removal${left:+ (left: ${left[*]})}" test ${#left[@]} -eq 0
check "the configuration stays after removal" test -f /etc/korvale/monitor.toml
if DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq korvale >/dev/null; then
  pass "apt-get purge korvale"
else
  fail "apt-get purge korvale"
fi
check "the configuration is gone after purging" test ! -e /etc/korvale/monitor.toml
check "no enabled service left after purging" test ! -L "$wants"
check "dpkg knows no korvale after purging" \
  bash -c '! dpkg-query -W -f="\${Status}" korvale 2>/dev/null | grep -q installed'

finish
