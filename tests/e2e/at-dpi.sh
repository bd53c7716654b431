#!/usr/bin/env bash
# Runs a Windows test program in a Wine session of its own whose screen has DPI dots per inch: a fresh prefix,
# its LogPixels set before any program of the test starts. The shared test prefix is left alone. With
# KELVANE_WINE_TEMPLATE set (as CTest sets it) the prefix is a copy of that prepared template.
#
#   tests/e2e/at-dpi.sh DPI PREFIX PROGRAM [ARGS...]
set -eu
[ $# -ge 3 ] || { echo "usage: $0 DPI PREFIX PROGRAM [ARGS...]" >&2; exit 2; }
dpi="$1" prefix="$2"
shift 2
here=$(cd "$(dirname "$0")" && pwd)

exec bash "$here/../../cmake/wine-session.sh" --fresh ${KELVANE_WINE_TEMPLATE:+--template "$KELVANE_WINE_TEMPLATE"} \
  "$prefix" -- bash -c '
  dpi="$1"; shift
  wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
  # Programs read the setting only once the Wine server has been restarted.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
  exec wine "$@"
' at-dpi "$dpi" "$@"
