#!/usr/bin/env bash
# Builds the Debian package with CPack, installs it with apt-get as a user would, runs the
# installed programs and removes the package again, leaving the installed packages as they
# were. The installed window lives in /usr/bin, which its user cannot write: run as an
# unprivileged user on an X server, it must take the default (relative) output names in the
# user's home folder and confirm with the success box.
# Needs root, or sudo without a password; exits 77 (skipped) without them, and when the package
# is installed already (the test would remove it).
# Usage: deb_package_test.sh BUILD_FOLDER VERSION
set -euo pipefail
build=$(realpath "$1") version=$2
source "$(dirname "$0")/../machinery/x11_session.sh"
readonly package=quellgard-font-convertor
readonly outputs=(JaUser_Runic_Glyph_Regular.fnt JaUser_Runic_Glyph_Regular_0_Lod_A.tex)

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || { echo "skipped: installing a package needs root or sudo without a password"; exit 77; }
  as_root=(sudo -n)
fi
installed_packages() { dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Abbrev}\n' | sort; }
if installed_packages | grep -q "^$package "; then
  echo "skipped: $package is installed already, and this test would remove it"
  exit 77
fi

x_work=$(mktemp -d)
chmod 755 "$x_work"
installed_by_test=
remove_package() {
  [ -n "$installed_by_test" ] || return 0
  installed_by_test=
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y "$package" >"$x_work/purge.log" 2>&1 ||
    { echo "apt-get purge failed:" >&2; cat "$x_work/purge.log" >&2; return 1; }
}
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  x_session_stop
  remove_package
  rm -rf "$x_work"
}
trap cleanup EXIT
installed_packages >"$x_work/packages.before"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$x_work/package" >"$x_work/cpack.log" 2>&1 ||
  { cat "$x_work/cpack.log"; exit 1; }
deb_file=${package}_${version}_$(dpkg --print-architecture).deb
[ -f "$x_work/package/$deb_file" ] || { echo "CPack made no $deb_file:"; ls "$x_work/package"; exit 1; }
field() { dpkg-deb -f "$x_work/package/$deb_file" "$1"; }
[ "$(field Package)" = "$package" ] && [ "$(field Version)" = "$version" ] && [ -n "$(field Maintainer)" ] &&
  [ -n "$(field Description)" ] && [ -n "$(field Section)" ] ||
  { echo "unexpected control fields:"; dpkg-deb -I "$x_work/package/$deb_file"; exit 1; }
# The libraries' packages come from dpkg-shlibdeps; the platform plugin is named by hand.
for dependency in libqt6widgets6 libpng16-16 libc6 qt6-qpa-plugins; do
  field Depends | grep -q "\\b$dependency\\b" || { echo "Depends lacks $dependency: $(field Depends)"; exit 1; }
done

installed_by_test=yes
(cd "$x_work/package" &&
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "./$deb_file") >"$x_work/install.log" 2>&1 ||
  { cat "$x_work/install.log"; exit 1; }
for file in /usr/bin/quellgard-font-convertor /usr/bin/quellgard-font-merge /usr/bin/quellgard-font-inspect /usr/bin/quellgard-font-edit \
            /usr/bin/quellgard-sample-pairs /usr/share/applications/quellgard-font-convertor.desktop \
            /usr/share/doc/QuellgardFontConvertor/README.md; do
  dpkg -L "$package" | grep -qx "$file" || { echo "the package does not install $file"; exit 1; }
done
bash "$(dirname "$0")/shipped_links.sh" /usr/share/doc/QuellgardFontConvertor

mkdir "$x_work/pairs" "$x_work/reference" "$x_work/home"
/usr/bin/quellgard-sample-pairs "$x_work/pairs"
chmod -R a+rX "$x_work/pairs"
[ "$(/usr/bin/quellgard-font-merge --version)" = "quellgard-font-merge $version" ]
# The packaged programs have no fault seam: no name of its variable, and a plan in the
# environment changes nothing.
if grep -l QUELLGARD_WRITE_FAULTS /usr/bin/quellgard-*; then
  echo "the packaged programs above hold the fault seam's variable"
  exit 1
fi
merged=$(cd "$x_work/reference" && QUELLGARD_WRITE_FAULTS=die=1 /usr/bin/quellgard-font-merge "$x_work/pairs/normal.fnt" \
  "$x_work/pairs/kanji.fnt")
grep -qx 'Generate successful.' <<<"$merged"
[ "$(/usr/bin/quellgard-font-inspect --version)" = "quellgard-font-inspect $version" ]
/usr/bin/quellgard-font-inspect "$x_work/reference/JaUser_Runic_Glyph_Regular.fnt" |
  grep -qx 'Checked as the kanji font of a merge: no findings'
[ "$(/usr/bin/quellgard-font-edit --version)" = "quellgard-font-edit $version" ]

# The window as a user who cannot write /usr/bin (root can), with a home folder of its own.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chown nobody:nogroup "$x_work/home"
fi
chmod 700 "$x_work/home"
if "${as_user[@]}" test -w /usr/bin; then echo "the window's user can write /usr/bin"; exit 1; fi

x_session_start
"${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$x_work/home" DISPLAY="$DISPLAY" \
  XDG_RUNTIME_DIR="$x_work/home" /usr/bin/quellgard-font-convertor >"$x_work/window.log" 2>&1 &
app=$!
main=$(wait_for_new_client)
expect_main_window "$main"
open_font_through_dialog "$main" alt+o "$x_work/pairs/normal.fnt"
open_font_through_dialog "$main" alt+k "$x_work/pairs/kanji.fnt"
expect_only_clients "$main"
send_keys "$main" alt+g
box=$(wait_for_new_client "$main")
expect_title "$box" "$information_caption" "success box"
send_keys "$box" Return
wait_until_gone "$box"
for name in "${outputs[@]}"; do
  [ -f "$x_work/home/$name" ] || { echo "$name is not in the home folder"; ls -la "$x_work/home"; exit 1; }
  cmp "$x_work/reference/$name" "$x_work/home/$name"
done
send_keys "$main" alt+F4
wait_for_exit "$app"
app=
[ "$exit_status" -eq 0 ] || { echo "the window exited with status $exit_status"; cat "$x_work/window.log"; exit 1; }

remove_package
installed_packages | diff "$x_work/packages.before" - ||
  { echo "the installed packages differ from before the test"; exit 1; }
echo "installed $deb_file, ran the programs, outputs in the home folder, removed it again"
