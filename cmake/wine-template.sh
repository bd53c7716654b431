#!/usr/bin/env bash
# Prepares the prefix that every test session copies (cmake/wine-session.sh --template): booted once, Wine's fonts
# in place, the user's folders real folders inside it. Nothing ever runs in it; a template prepared by the same Wine
# is kept, unless its user folders still link out of it (a template made before they were kept inside).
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
[ "$fresh" = 0 ] && [ "$(cat "$template/.kelvane-template" 2>/dev/null)" = "$stamp" ] &&
  [ -z "$(find "$template/drive_c/users" -type l 2>/dev/null)" ] && exit 0

# Made beside the template and moved into place whole, so that a run cut short leaves no half-made template.
work="$template.making.$$"
trap 'rm -rf "$work"' EXIT
# Windows stay managed as in any other session. Unmanaged, Kelvane's windows would go away without Wine's two-second
# wait for a withdraw notice that no window manager sends; but then Wine hands the X focus around by itself, and
# under load the foreground after a closed message box or a burst of hand-offs now and then ends on the desktop
# (measured: 1 of 3 parallel runs). The reliability suite, which checks no foreground, unmanages them itself.
bash "$here/wine-session.sh" --fresh "$work" -- true
echo "$stamp" >"$work/.kelvane-template"
rm -rf "$template"
mv "$work" "$template"
