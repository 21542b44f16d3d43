#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and any named as arguments,
# when any is missing, and the locales that the tests use. Runs as root, or through sudo for a
# user who is not.
set -euo pipefail

packages=(cmake g++ make libgtest-dev libpng-dev qt6-base-dev qt6-qpa-plugins fonts-ipafont-gothic desktop-file-utils
  # Names in a Japanese locale, append-only files for the failure tests, and ACLs for the test of
  # what a replaced output keeps.
  locales e2fsprogs acl
  # The window's tests on a real X server: the server, a window manager, keys and window properties.
  xvfb openbox xdotool x11-utils
  # The Debian package: CPack finds the programs with file and their dependencies with dpkg-shlibdeps.
  file dpkg-dev
  # The benchmarks: peak memory, and the X client that waits for a window to be mapped.
  time libx11-dev
  # The sample pairs' glyphs, and the reference encoder that the picture benchmark times.
  libfreetype-dev python3-pil
  "$@")
# The Windows build (mingw-w64 with POSIX threads, GoogleTest's source, the window's icon tools,
# zip) and its tests under Wine on a display of their own.
packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools googletest librsvg2-bin icoutils zip wine wine64 xauth)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Names in a Shift_JIS locale: its trail bytes include 0x5C, the backslash.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.sjis'; then
  "${as_root[@]}" localedef -i ja_JP -f SHIFT_JIS ja_JP.SJIS --no-warnings=ascii
fi
# Wine takes its ANSI code page from the locale: ja_JP.UTF-8 gives 932, Shift_JIS.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  "${as_root[@]}" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
