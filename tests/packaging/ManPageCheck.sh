#!/usr/bin/env bash
# Formats each manual page with groff's warnings on; any warning fails, and so does a
# page without its NAME, SYNOPSIS and OPTIONS sections. Skipped (status 77) on a
# machine without groff.
#   ManPageCheck.sh MANUAL_PAGE...
set -euo pipefail
command -v groff >/dev/null || { echo "groff is missing: manual pages not checked"; exit 77; }
failures=0
for page in "$@"; do
  said=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1) || { echo "$page: $said" >&2; failures=$((failures + 1)); continue; }
  [ -z "$said" ] || { echo "$page: $said" >&2; failures=$((failures + 1)); continue; }
  text=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou "$page")
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS; do
    grep -qx "$section" <<<"$text" || { echo "$page: no $section section" >&2; failures=$((failures + 1)); }
  done
done
# The window's page keeps its part on serial port permissions.
korvale_page=$(printf '%s\n' "$@" | grep '/korvale\.1$' || true)
if [ -n "$korvale_page" ]; then
  LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou "$korvale_page" | grep -q 'SERIAL PORT PERMISSIONS' ||
    { echo "$korvale_page: no SERIAL PORT PERMISSIONS section" >&2; failures=$((failures + 1)); }
fi
[ "$failures" -eq 0 ] || exit 1
echo "$# manual page(s) format without warnings"
