#!/usr/bin/env bash
# Runs one command inside a private Wine session: its own prefix (32-bit unless asked), its own Wine server and, unless the
# caller asks for the user's display, its own Xvfb display. Never touches ~/.wine.
#
#   cmake/wine-session.sh [--fresh] [--template DIR] [--display user|xvfb] [--arch win32|win64] PREFIX -- COMMAND [ARGS...]
#
# --fresh removes PREFIX first. --template DIR makes PREFIX afresh as a copy of DIR, a prefix prepared once by
# cmake/wine-template.sh (booted, fonts in place): a copy takes a second where a new prefix takes ten. --display user runs on $DISPLAY (falls back to Xvfb when it is unset).
# --arch win64 makes a 64-bit prefix, where 32-bit programs run as under 64-bit Windows (WoW64); the default is
# a 32-bit prefix. A prefix keeps the architecture it was made with: give each architecture a prefix of its own.
# The session's display is exported as DISPLAY and the prefix as WINEPREFIX; the command's exit code is returned.
set -eu

fresh=0
display_mode=xvfb
arch=win32
while [ $# -gt 0 ]; do
  case "$1" in
    --fresh) fresh=1; shift ;;
    --template) template="$2"; shift 2 ;;
    --display) display_mode="$2"; shift 2 ;;
    --arch) arch="$2"; shift 2 ;;
    --) shift; break ;;
    -*) echo "wine-session: unknown option $1" >&2; exit 2 ;;
    *) prefix="$1"; shift ;;
  esac
done
[ -n "${prefix:-}" ] && [ $# -gt 0 ] || { echo "usage: $0 [--fresh] [--template DIR] [--display user|xvfb] [--arch win32|win64] PREFIX -- COMMAND..." >&2; exit 2; }

mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
if [ -n "${template:-}" ]; then
  [ -f "$template/.kelvane-template" ] || { echo "wine-session: $template is no prepared template" >&2; exit 2; }
  rm -rf "$prefix"
  # Wine's own programs and libraries (nearly all of a prefix's 590 MB) are hard links to the template's: no session
  # writes them, and a suite's worth of sessions would otherwise take gigabytes. Every other file is a copy of its own.
  if ! cp -al "$template" "$prefix" 2>/dev/null; then
    # Another file system: no links there, a whole copy.
    rm -rf "$prefix"
    cp -a "$template" "$prefix"
  fi
  find "$prefix" -type f ! \( -path "$prefix/drive_c/windows/*" \( -name '*.dll' -o -name '*.exe' \) \) \
    -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' copy {} +
  rm -f "$prefix/.kelvane-template"
elif [ "$fresh" = 1 ]; then
  rm -rf "$prefix"
fi
mkdir -p "$prefix"

export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all
# No Mono or Gecko: they would ask to be downloaded, and nothing here needs them. No menu entries on the host
# either: Wine starts winemenubuilder for every shortcut written (each recent document), and it outlived the test
# programs, holding the runner's pipes open.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# A run ended part way leaves nothing behind. Ctrl+C, a kill or a hang-up reach the traps below, which end the
# command, the Wine server (and with it every program of the session) and Xvfb. CTest ends a test past its time
# limit with SIGKILL to this script alone (measured with CTest 3.25: no trap runs, and the children live on), and the
# Wine server has left this process tree anyway; so a guard in a session of its own waits for this script to end,
# however it ends, and then does the same.
xvfb_pid=""
command_pid=""
guard_pid=""
cleanup() {
  if [ -n "$guard_pid" ]; then kill -- -"$guard_pid" 2>/dev/null || true; fi
  if [ -n "$command_pid" ]; then kill "$command_pid" 2>/dev/null || true; fi
  wineserver -k </dev/null >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
start_guard() {
  setsid bash -c 'tail --pid="$1" -s 0.5 -f /dev/null
    wineserver -k
    [ -z "$2" ] || kill "$2"' guard $$ "$xvfb_pid" </dev/null >/dev/null 2>&1 &
  guard_pid=$!
}

if [ "$display_mode" = user ] && [ -n "${DISPLAY:-}" ]; then
  :
else
  # Xvfb takes a free display number itself (its lock file decides, so two sessions started together cannot
  # pick the same one) and writes it to the file once it accepts clients.
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" </dev/null >/dev/null 2>&1 &
  xvfb_pid=$!
  n=""
  for _ in $(seq 200); do
    # The number is complete with its newline.
    if [ -s "$number_file" ] && [ -z "$(tail -c1 "$number_file")" ]; then n=$(tr -dc 0-9 <"$number_file"); break; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$number_file"
  [ -n "$n" ] || { echo "wine-session: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$n"
  export KELVANE_XVFB=1
fi

start_guard

# A persistent server and a booted prefix, with every stream on /dev/null: otherwise Wine's background services
# inherit the caller's pipes, and a runner that waits for them to close hangs.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1

# The user's folders stay inside the prefix. Wine links Desktop, Documents, Downloads, Music, Pictures, Videos and
# Templates to $HOME when it makes or updates a prefix: the Open dialog of `make run` would browse the home folder,
# and a test writing to the user's Documents would write there. Each link under drive_c/users that leads out of
# the prefix becomes an empty folder of its own (the link alone goes; what it led to is left as it was). Wine keeps
# a real folder at its next boot (measured).
prefix_real=$(realpath "$WINEPREFIX")
find "$WINEPREFIX/drive_c/users" -type l -print0 2>/dev/null | while IFS= read -r -d '' link; do
  case "$(realpath -m "$link")/" in
    "$prefix_real"/*) ;;
    *) rm -f -- "$link" && mkdir -p -- "$link" ;;
  esac
done

# Wine's own fonts (Debian fonts-wine): this Wine never reads their folder, only the prefix's C:\windows\Fonts and
# fontconfig's. Without them the caption buttons lack Marlett (they draw as letters) and Tahoma falls back to
# another face. Programs started from here on load them.
wine_fonts=/usr/share/wine/fonts
if [ -d "$wine_fonts" ]; then
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp -n "$wine_fonts"/* "$WINEPREFIX/drive_c/windows/Fonts/"
else
  echo "wine-session: $wine_fonts is missing (Debian fonts-wine): Tahoma and Marlett will be missing" >&2
fi

# In the background, so that a signal's trap runs at once rather than when the command ends (stdin stays the
# caller's; a background command would otherwise read /dev/null).
set +e
"$@" 0<&0 &
command_pid=$!
wait "$command_pid"
rc=$?
command_pid=""
set -e
exit $rc
