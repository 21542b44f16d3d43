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
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
title="Quellgard Font Convertor Ver.0.01"

work=$(mktemp -d)
display_file=$(mktemp)
cleanup() {
  kill "${app:-}" "${wm:-}" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "${xvfb:-}" 2>/dev/null || true
  rm -rf "$work" "$display_file"
}
trap cleanup EXIT
# What the screen showed when a step failed, for the test's output folder.
trap 'import -display "$DISPLAY" -window root "$WINEPREFIX/../window_keyboard_failure.png" 2>/dev/null || true' ERR

# Room for the window at 144 dots per inch where it is designed to be, so that the window
# manager has no reason to move it.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1200x24 3>"$display_file" </dev/null >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$display_file")"
openbox </dev/null >/dev/null 2>&1 &
wm=$!

# Wine in a prefix of the test's own, made once and kept; dots_per_inch is the screen's setting
# there. The server and its services start detached from the test's output, or ctest waits for
# them.
start_wine() {
  local dots_per_inch=$2
  wineserver -k 2>/dev/null || true
  export WINEPREFIX=$1
  local new_prefix=true
  [ -e "$WINEPREFIX/system.reg" ] && new_prefix=false
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
  if $new_prefix; then
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "MS UI Gothic" /t REG_SZ \
      /d IPAPGothic /f </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dots_per_inch" /f </dev/null >/dev/null 2>&1
    # The desktop takes its DPI when the server starts.
    wineserver -k
    wineserver -p </dev/null >/dev/null 2>&1
    wine wineboot </dev/null >/dev/null 2>&1
  fi
}
prefix=$WINEPREFIX
start_wine "$prefix" 96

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
