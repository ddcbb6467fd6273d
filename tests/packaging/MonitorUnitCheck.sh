#!/usr/bin/env bash
# Installs a build into a fresh root and checks the monitoring service as the package
# delivers it: the program, its example configuration (sound by the program's own
# check), its system user in the dialout group (systemd-sysusers into that root) and
# its unit, which systemd-analyze verifies against the staged tree.
#   MonitorUnitCheck.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$root/usr" >/dev/null

program=$root/usr/bin/korvale-monitor
unit=$root/usr/lib/systemd/system/korvale-monitor.service
config=$root/etc/korvale/monitor.toml
sysusers=$root/usr/lib/sysusers.d/korvale-monitor.conf
for f in "$program" "$unit" "$config" "$sysusers"; do
  [ -e "$f" ] || fail "${f#$root} is not installed"
done
[ "$failures" -eq 0 ] || exit 1

# The example configuration is sound.
said=$("$program" --check-config "$config" 2>&1) || fail "the example configuration is refused: $said"

# The unit names the installed program and configuration and the settings the service relies on.
grep -qx 'ExecStart=/usr/bin/korvale-monitor --config /etc/korvale/monitor.toml' "$unit" ||
  fail "ExecStart does not start /usr/bin/korvale-monitor with /etc/korvale/monitor.toml"
for line in Type=notify WatchdogSec=30 User=korvale SupplementaryGroups=dialout StateDirectory=korvale \
            ProtectSystem=strict NoNewPrivileges=yes; do
  grep -qx "$line" "$unit" || fail "the unit lacks $line"
done
# systemd's own check. It wants the program where ExecStart says, so it reads a copy
# of the unit pointing at the staged program and configuration.
mkdir -p "$root/verify"
sed -e "s|/usr/bin/korvale-monitor|$program|" -e "s|/etc/korvale/|$root/etc/korvale/|" "$unit" \
  >"$root/verify/korvale-monitor.service"
# Its Documentation= page is looked up among the staged manual pages.
said=$(MANPATH="$root/usr/share/man" systemd-analyze verify "$root/verify/korvale-monitor.service" 2>&1) || fail "systemd-analyze verify: $said"
[ -z "$said" ] || fail "systemd-analyze verify had remarks: $said"

# The system user, made as the package's installation makes it.
touch "$root/etc/passwd" "$root/etc/group" "$root/etc/shadow" "$root/etc/gshadow"
said=$(systemd-sysusers --root="$root" 2>&1) || fail "systemd-sysusers: $said"
grep -q '^korvale:' "$root/etc/passwd" || fail "no korvale user"
grep -Eq '^dialout:[^:]*:[0-9]+:(.*,)?korvale(,|$)' "$root/etc/group" || fail "korvale is not in dialout"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "monitoring service in order: program, configuration, user, unit"
