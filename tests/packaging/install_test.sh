#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that what a desktop needs is there and
# runs: the installed window must come up on an X server with a window manager as the main
# window and nothing else (no error box), answer the keyboard (Alt+O opens its dialog), and end
# normally when closed. Usage: install_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
source "$(dirname "$0")/../machinery/x11_session.sh"
prefix=$(mktemp -d)
x_work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  x_session_stop
  rm -rf "$prefix" "$x_work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/quellgard-font-convertor bin/quellgard-font-merge bin/quellgard-font-inspect bin/quellgard-font-edit bin/quellgard-sample-pairs \
            share/applications/quellgard-font-convertor.desktop \
            share/icons/hicolor/scalable/apps/quellgard-font-convertor.svg \
            share/doc/QuellgardFontConvertor/README.md; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/quellgard-font-convertor.desktop"
# The README's pictures and guides are installed beside it.
bash "$(dirname "$0")/shipped_links.sh" "$prefix/share/doc/QuellgardFontConvertor"

"$prefix/bin/quellgard-font-merge" --version | grep -q '^quellgard-font-merge '
"$prefix/bin/quellgard-font-inspect" --version | grep -q '^quellgard-font-inspect '
"$prefix/bin/quellgard-font-edit" --version | grep -q '^quellgard-font-edit '
# The installed programs have no fault seam: no name of its variable, and a plan in the
# environment changes nothing.
if grep -l QUELLGARD_WRITE_FAULTS "$prefix"/bin/*; then
  echo "the installed programs above hold the fault seam's variable"
  exit 1
fi
# The README's first merge, on the installed sample pairs.
mkdir "$x_work/samples"
"$prefix/bin/quellgard-sample-pairs" "$x_work/samples" >/dev/null
merged=$(cd "$x_work" && QUELLGARD_WRITE_FAULTS=die=1 "$prefix/bin/quellgard-font-merge" samples/normal.fnt samples/kanji.fnt)
grep -qx "Wrote the font $(realpath "$x_work")/JaUser_Runic_Glyph_Regular.fnt and the texture .*" <<<"$merged"

x_session_start
"$prefix/bin/quellgard-font-convertor" >"$x_work/window.log" 2>&1 &
app=$!
# A window that hangs before it shows never appears; one that fails at start shows its error box.
main=$(wait_for_new_client)
expect_main_window "$main"
sleep 2
expect_only_clients "$main"
kill -0 "$app" || { echo "the window ended by itself" >&2; exit 1; }

# A window that hangs after it shows does not answer its keys.
send_keys "$main" alt+o
dialog=$(wait_for_new_client "$main")
send_keys "$dialog" Escape
wait_until_gone "$dialog"

send_keys "$main" alt+F4
wait_for_exit "$app"
app=
[ "$exit_status" -eq 0 ] || { echo "the window exited with status $exit_status"; cat "$x_work/window.log"; exit 1; }
echo "installed and ran from $prefix"
