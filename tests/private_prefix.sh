#!/usr/bin/env bash
# The prefixes the project makes keep the user's folders inside them, never as links into the home folder: the test
# template as prepared, and a prefix made afresh in a session (as `make run`'s and the bench's are). In that session
# each of the user's folders is a folder of the prefix, and a file that a Windows program writes to the user's
# Documents lands inside the prefix.
#
#   tests/private_prefix.sh TEMPLATE PREFIX
set -eu
here=$(cd "$(dirname "$0")" && pwd)

# Each link under PREFIX/drive_c/users that leads out of PREFIX, one a line.
links_out() {
  local prefix_real
  prefix_real=$(realpath "$1")
  find "$1/drive_c/users" -type l -print0 | while IFS= read -r -d '' link; do
    case "$(realpath -m "$link")/" in
      "$prefix_real"/*) ;;
      *) echo "  $link -> $(readlink "$link")" ;;
    esac
  done
}

if [ "${1:-}" = --inside ]; then
  # In the session: WINEPREFIX is the fresh prefix.
  failed=0
  out=$(links_out "$WINEPREFIX")
  [ -z "$out" ] || { echo "links out of the fresh prefix:"; echo "$out"; failed=1; }
  profile=$(wine cmd /c echo %USERPROFILE% </dev/null 2>/dev/null | tr -d '\r')
  profile_unix=$(winepath -u "$profile" 2>/dev/null)
  case "$(realpath -m "$profile_unix")/" in
    "$(realpath "$WINEPREFIX")"/*) ;;
    *) echo "the profile $profile is not inside the prefix: $profile_unix"; failed=1 ;;
  esac
  for folder in Desktop Documents Downloads Music Pictures Videos AppData/Roaming/Microsoft/Windows/Templates; do
    if [ -L "$profile_unix/$folder" ] || [ ! -d "$profile_unix/$folder" ]; then
      echo "the user's $folder is no folder of the prefix: $(ls -ld "$profile_unix/$folder" 2>&1)"
      failed=1
    fi
  done

  name="kelvane-private-prefix-$$.txt"
  wine cmd /c "echo written by a Windows program> %USERPROFILE%\\Documents\\$name" </dev/null >/dev/null 2>&1 || true
  landed="$profile_unix/Documents/$name"
  if [ ! -f "$landed" ]; then
    echo "cmd wrote no $name to the user's Documents"
    failed=1
  else
    case "$(realpath "$landed")" in
      "$(realpath "$WINEPREFIX")"/*) ;;
      *) echo "the file written to Documents landed outside the prefix: $(realpath "$landed")"; failed=1 ;;
    esac
  fi
  # Wherever it landed, it goes again.
  rm -f -- "$landed"
  exit $failed
fi

[ $# -eq 2 ] || { echo "usage: $0 TEMPLATE PREFIX" >&2; exit 2; }
template=$1
prefix=$2
failed=0
out=$(links_out "$template")
[ -z "$out" ] || { echo "links out of the template $template:"; echo "$out"; failed=1; }
# A fresh prefix takes 600 MB of its own: it goes once checked.
trap 'rm -rf "$prefix"' EXIT
bash "$here/../cmake/wine-session.sh" --fresh "$prefix" -- bash "$0" --inside || failed=1
[ $failed = 0 ] && echo "private: the template's and a fresh prefix's user folders are their own"
exit $failed
