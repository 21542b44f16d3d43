#!/usr/bin/env bash
# Installs the Debian packages of the groups named as arguments, and any other argument as a
# package of its own, when any is missing; with no argument, every group. Runs as root, or through
# sudo for a user who is not.
#   build    building the programs and opening the window
#   test     the Linux build's tests, the Debian package and the benchmarks, with their locales
#   package  making the Debian package
#   windows  the Windows cross build, its zip and its tests under Wine, with their locale
# Usage: scripts/install-deps.sh [GROUP | PACKAGE]...
set -euo pipefail

# The programs: compiler and build tools, the window's toolkit and its platform plugin, a font
# for the window's Japanese messages (the sample pairs draw their glyphs from it too, with
# FreeType), libpng for pictures. The benchmarks' X client is configured with every Linux build
# (libx11-dev).
build_packages=(cmake g++ make libpng-dev libfreetype-dev qt6-base-dev qt6-qpa-plugins fonts-ipafont-gothic
  libx11-dev)
# CPack finds the programs with file and their dependencies with dpkg-shlibdeps.
package_packages=(file dpkg-dev)
test_packages=(libgtest-dev desktop-file-utils
  # Names in a Japanese locale, append-only files for the failure tests, ACLs for the test of
  # what a replaced output keeps, and the test command's look at whether a folder in memory keeps
  # extended attributes.
  locales e2fsprogs acl attr
  # The window's tests on a real X server: the server, a window manager, keys and window properties.
  xvfb openbox xdotool x11-utils
  # The test of the Debian package.
  "${package_packages[@]}"
  # The benchmarks' peak memory, and the reference encoder that the picture benchmark times.
  time python3-pil)
# mingw-w64 with POSIX threads, GoogleTest's source, the window's icon tools, zip, and the tests
# under Wine on a display of their own.
windows_packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools googletest librsvg2-bin icoutils zip
  wine wine64 xauth xvfb openbox xdotool x11-utils locales)

[ $# -gt 0 ] || set -- build package test windows
packages=()
locales_needed=()
for argument in "$@"; do
  case $argument in
    build) packages+=("${build_packages[@]}") ;;
    package) packages+=("${package_packages[@]}") ;;
    # Names in a Shift_JIS locale: its trail bytes include 0x5C, the backslash.
    test) packages+=("${test_packages[@]}"); locales_needed+=(sjis utf8) ;;
    # Wine takes its ANSI code page from the locale: ja_JP.UTF-8 gives 932, Shift_JIS.
    windows) packages+=("${windows_packages[@]}"); locales_needed+=(utf8) ;;
    *) packages+=("$argument") ;;
  esac
done

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

for kind in "${locales_needed[@]}"; do
  case $kind in
    sjis) locale -a 2>/dev/null | grep -qix 'ja_JP.sjis' ||
            "${as_root[@]}" localedef -i ja_JP -f SHIFT_JIS ja_JP.SJIS --no-warnings=ascii ;;
    utf8) locale -a 2>/dev/null | grep -qix 'ja_JP.utf8' ||
            "${as_root[@]}" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 ;;
  esac
done
