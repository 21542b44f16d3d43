#!/usr/bin/env bash
# Drives the Windows window under Wine with real key presses, as a user would: its own X server
# with a window manager, its own Wine prefix, the system's open dialogs with typed paths, both
# message boxes, the Tab order and the accelerators. window_probe looks at the window from
# outside between the steps; every wait is a bounded poll.
#
#   window_keyboard_test.sh PROGRAM PROBE PREFIX
set -Eeuo pipefail
program=$1
probe=$2
export WINEPREFIX=$3
title=${QUELLGARD_APPLICATION_TITLE:?the build sets the application title}

source "$(dirname "$0")/../../machinery/display_and_wine.sh"
# Japanese texts go to the probe as arguments: Wine reads them in the locale's encoding.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

work=$(mktemp -d)
# Wine in a prefix of the test's own, made once and kept; at 144 dots per inch in a second one.
prefix=$WINEPREFIX
wine_log=$work/wine.log
# Room for the window at 144 dots per inch where it is designed to be, so that the window
# manager has no reason to move it.
session_up() {
  start_display "$work/display" 1920x1200x24 && start_window_manager "$work/display" && start_wine "$prefix" 96
}
session_down() {
  stop_wine
  stop_display "$work/display"
}
cleanup() {
  kill "${app:-}" 2>/dev/null || true
  session_down
  rm -rf "$work"
}
trap cleanup EXIT
# What the screen showed when a step failed, for the test's output folder.
trap 'import -display "$DISPLAY" -window root "$prefix/../window_keyboard_failure.png" 2>/dev/null || true' ERR

again_on_failure "the session in $work/display" session_down session_up

step() { echo "--- $*"; }
probe() { wine "$probe" "$@" </dev/null; }
windows_name() { winepath -w "$1" 2>/dev/null; }
# Keys go to the window that has the X focus, as from the keyboard.
key() { xdotool key --delay 30 "$@"; }
type_text() { xdotool type --delay 20 "$1"; }

fonts="$work/fonts/"
outputs="$work/outputs/"
mkdir -p "$fonts" "$outputs"
fonts_w=$(windows_name "$fonts")
outputs_w=$(windows_name "$outputs")
probe pairs "$fonts_w"

wine "$program" </dev/null >/dev/null 2>&1 &
app=$!
probe active
step "focus starts on OpenNormal; Space opens the normal font's dialog"
probe focus ButtonOpenNormal
key space
probe dialog Open
type_text "${fonts_w}normal.fnt"
key Return
probe no-box
probe active
probe text EditFileFntNormal normal.fnt
probe text EditFileTexNormal normal_tex.tex

step "Alt+K opens the kanji font's dialog"
key alt+k
probe dialog Open
type_text "${fonts_w}kanji.fnt"
key Return
probe no-box
probe text EditFileFntKanji kanji.fnt
probe text EditFileTexKanji kanji_tex.tex
probe log

step "typed output names through the Tab order"
probe focus ButtonOpenNormal
key Tab Tab
probe focus EditFileFntGenerate
type_text "${outputs_w}merged.fnt"
key Tab
probe focus EditFileTexGenerate
type_text "${outputs_w}merged.tex"
probe text EditFileFntGenerate "${outputs_w}merged.fnt"
probe text EditFileTexGenerate "${outputs_w}merged.tex"

step "Alt+G, and the information box closed by Enter"
key alt+g
probe box "情報" $'\rGenerate successful.' information
key Return
probe no-box
probe active
probe outputs "$outputs_w" merged
probe log

step "a plain letter on a focused button, and the box closed by Esc"
key Tab
probe focus ButtonGenerate
rm "$outputs/merged.fnt" "$outputs/merged.tex"
key g
probe box "情報" $'\rGenerate successful.' information
key Escape
probe no-box
probe active
probe outputs "$outputs_w" merged

step "Esc does nothing, on a button and in the log view"
key Escape
probe focus ButtonGenerate
key Tab
probe focus Memo1
key Escape Escape
probe no-box
probe focus Memo1
probe log

step "the error box for a font that does not exist"
key alt+o
probe dialog Open
key ctrl+a
type_text "${fonts_w}missing.fnt"
key Return
probe box "$title" "ファイル ${fonts_w}missing.fnt は開けません." error
key Return
probe no-box
probe log failed
probe text EditFileFntNormal normal.fnt

step "Alt+F4 closes the window, asking nothing"
probe active
key alt+F4
probe closed
wait "$app"
app=

step "at 144 dots per inch the design is scaled by 1.5, as Qt scales it"
stop_wine
start_wine "$prefix-144dpi" 144
wine "$program" </dev/null >/dev/null 2>&1 &
app=$!
probe scaled 144
probe active
key alt+F4
probe closed
wait "$app"
app=
echo "passed"
