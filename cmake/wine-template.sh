#!/usr/bin/env bash
# Prepares the prefix that every test session copies (cmake/wine-session.sh --template): booted once, Wine's fonts
# in place, its windows unmanaged. Nothing ever runs in it; a template prepared by the same Wine is kept.
#
#   cmake/wine-template.sh [--fresh] TEMPLATE
set -eu

fresh=0
[ "${1:-}" = --fresh ] && { fresh=1; shift; }
[ $# -eq 1 ] || { echo "usage: $0 [--fresh] TEMPLATE" >&2; exit 2; }
mkdir -p "$(dirname "$1")"
template=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)

stamp=$(wine --version 2>/dev/null || echo unknown)
[ "$fresh" = 0 ] && [ "$(cat "$template/.kelvane-template" 2>/dev/null)" = "$stamp" ] && exit 0

# Made beside the template and moved into place whole, so that a run cut short leaves no half-made template.
work="$template.making.$$"
trap 'rm -rf "$work"' EXIT
# The test sessions have no window manager, and there Wine waits two seconds for a withdraw notice that never
# comes whenever a framed window is hidden or destroyed (each closed main window and message box). Kelvane's
# windows are unmanaged, which Wine unmaps at once. Only the programs': with every window unmanaged (the test
# programs' own too) Wine hands the X focus around by itself, and the foreground after a burst of hand-offs ends
# on the desktop. A session on a display with a window manager uses no template.
bash "$here/wine-session.sh" --fresh "$work" -- bash -c '
  for program in Kelvane.exe KelvaneProbe.exe ReportChild.exe; do
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$program\\X11 Driver" /v Managed /t REG_SZ /d N /f || exit 1
  done' </dev/null >/dev/null 2>&1
echo "$stamp" >"$work/.kelvane-template"
rm -rf "$template"
mv "$work" "$template"
