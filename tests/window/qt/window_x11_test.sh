#!/usr/bin/env bash
# The window on a real X server with a window manager, where the titles that the manager shows
# can be read (offscreen has no manager): the main window and the error box are titled with
# the application's title, the success box exactly "情報". A copy of the program in a folder of
# its own, which its user can write, takes relative output names beside itself; its outputs are
# the command-line tool's bytes.
# Usage: window_x11_test.sh WINDOW_PROGRAM MERGE_TOOL SAMPLE_PAIRS_TOOL
set -euo pipefail
window_program=$(realpath "$1") merge_tool=$(realpath "$2") sample_pairs_tool=$(realpath "$3")
source "$(dirname "$0")/../../machinery/x11_session.sh"

x_work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  x_session_stop
  rm -rf "$x_work"
}
trap cleanup EXIT

mkdir "$x_work/pairs" "$x_work/portable" "$x_work/reference"
"$sample_pairs_tool" "$x_work/pairs"
cp "$window_program" "$x_work/portable/"
(cd "$x_work/reference" &&
  "$merge_tool" --quiet "$x_work/pairs/normal.fnt" "$x_work/pairs/kanji.fnt")

# One whole run of the window in the locale given.
run_window() {
  local main box name
  echo "locale $1"
  LC_ALL=$1 "$x_work/portable/quellgard-font-convertor" >"$x_work/window.log" 2>&1 &
  app=$!
  main=$(wait_for_new_client)
  expect_main_window "$main"
  sleep 1
  expect_only_clients "$main"

  # A font that does not exist: the open error, in a box titled with the application's title.
  open_font_through_dialog "$main" alt+o "$x_work/pairs/missing.fnt"
  box=$(wait_for_new_client "$main")
  expect_title "$box" "$application_title" "error box"
  send_keys "$box" Return
  wait_until_gone "$box"

  open_font_through_dialog "$main" alt+o "$x_work/pairs/normal.fnt"
  open_font_through_dialog "$main" alt+k "$x_work/pairs/kanji.fnt"
  expect_only_clients "$main"
  send_keys "$main" alt+g
  box=$(wait_for_new_client "$main")
  expect_title "$box" "$information_caption" "success box"
  expect_title "$main" "$application_title" "main window after Generate"
  send_keys "$box" Return
  wait_until_gone "$box"

  for name in JaUser_Runic_Glyph_Regular.fnt JaUser_Runic_Glyph_Regular_0_Lod_A.tex; do
    cmp "$x_work/reference/$name" "$x_work/portable/$name"
  done

  # Closed through the window manager, the window asks nothing and ends normally.
  send_keys "$main" alt+F4
  wait_until_gone "$main"
  wait_for_exit "$app"
  app=
  [ "$exit_status" -eq 0 ] || { echo "the window exited with status $exit_status" >&2; return 1; }
  rm -f "$x_work/portable/"JaUser_*
}

x_session_start
# Xlib reads the titles in the locale's encoding for WM_NAME: one without UTF-8 too.
for locale in C.UTF-8 C; do
  run_window "$locale"
done
echo "titles as the window manager shows them: main window and error box \"$application_title\", success box \"$information_caption\""
