#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and any named as arguments,
# when any is missing. Runs apt-get as root, or through sudo for a user who is not.
set -euo pipefail

packages=(cmake g++ make libgtest-dev libpng-dev qt6-base-dev qt6-qpa-plugins fonts-ipafont-gothic desktop-file-utils
  # The window's tests on a real X server: the server, a window manager, keys and window properties.
  xvfb openbox xdotool x11-utils
  # The Debian package: CPack finds the programs with file and their dependencies with dpkg-shlibdeps.
  file dpkg-dev
  "$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
