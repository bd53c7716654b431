#!/usr/bin/env bash
# Installs the Debian 12 packages that the build and the tests need, when missing.
# As root it runs apt-get itself; otherwise it prints the exact command and fails.
set -eu

# fonts-wine: Wine's own Tahoma and Marlett (a Recommends of wine, so --no-install-recommends leaves it out).
# wixl builds the MSIs; msitools reads their tables back (msiinfo). osslsigncode and openssl sign them and
# Kelvane.exe (and make the signing test's certificate); python3-jsonschema and python3-yaml check the winget manifest.
# stress-ng is the flake finder's load (make test-repeat LOAD=1).
pkgs=(g++-mingw-w64-i686-posix mingw-w64-tools wine wine32:i386 wine64 fonts-wine xvfb xauth googletest cmake make
      imagemagick cppcheck clang-format wixl msitools osslsigncode openssl python3 python3-jsonschema python3-yaml
      stress-ng)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

cmd="dpkg --add-architecture i386 && apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root:" >&2
  echo "  sudo sh -c '$cmd'" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
sh -c "$cmd"
