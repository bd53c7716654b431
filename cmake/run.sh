#!/usr/bin/env bash
# Starts Kelvane with a document, in the private prefix BUILD/wineprefix. On the user's display it runs until the
# window is closed; with no display it runs on a private Xvfb, saves a screenshot and says where.
set -eu
build="$1"
file="$2"
[ -f "$file" ] || { echo "run: no such file: $file" >&2; exit 1; }
file=$(cd "$(dirname "$file")" && pwd)/$(basename "$file")
exe=$(cd "$build/bin" && pwd)/Kelvane.exe
here=$(cd "$(dirname "$0")" && pwd)

if [ -n "${DISPLAY:-}" ]; then
  exec bash "$here/wine-session.sh" --display user "$build/wineprefix" -- \
    sh -c 'wine "$1" "$(winepath -w "$2")"' run "$exe" "$file"
fi

shot="$(cd "$build" && pwd)/kelvane-screenshot.png"
# A Wine virtual desktop draws the window's frame and caption, which a bare X server without a window manager
# would not show.
bash "$here/wine-session.sh" "$build/wineprefix" -- sh -c '
  wine explorer /desktop=Kelvane,720x480 "$1" "$(winepath -w "$2")" </dev/null >/dev/null 2>&1 &
  sleep 5
  import -window root -crop 720x480+0+0 "$3"
  wineserver -k
' run "$exe" "$file" "$shot"
echo "No display: Kelvane ran on a private Xvfb. Screenshot: $shot"
