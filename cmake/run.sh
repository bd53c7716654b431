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
# Sets w to the document's Windows name, inside the session (winepath needs it). Wine 8.0's winepath cuts a name at
# 260 characters and ends it with a stray byte (measured: a 979-character path gave 261 characters ending in 0x04,
# which Kelvane refused as "Invalid name."): a longer one is named through drive Z:, which Wine maps to "/".
windows_name='w=$(winepath -w "$2" 2>/dev/null); [ ${#w} -lt 260 ] || w="Z:$(printf "%s" "$2" | tr / "\\\\")"'

if [ -n "${DISPLAY:-}" ]; then
  exec bash "$here/wine-session.sh" --display user "$build/wineprefix" -- \
    sh -c "$windows_name"'; wine "$1" "$w"' run "$exe" "$file"
fi

shot="$(cd "$build" && pwd)/kelvane-screenshot.png"
# A Wine virtual desktop draws the window's frame and caption, which a bare X server without a window manager
# would not show.
bash "$here/wine-session.sh" "$build/wineprefix" -- sh -c "$windows_name"'
  wine explorer /desktop=Kelvane,720x480 "$1" "$w" </dev/null >/dev/null 2>&1 &
  sleep 5
  import -window root -crop 720x480+0+0 "$3"
  wineserver -k
' run "$exe" "$file" "$shot"
echo "No display: Kelvane ran on a private Xvfb. Screenshot: $shot"
