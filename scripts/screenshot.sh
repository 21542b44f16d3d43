#!/usr/bin/env bash
# Shows the window under Xvfb with a window manager, opens two sample font pairs through its
# dialogs as a user would, checks the window's size and title, and saves docs/window.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build test imagemagick
scripts/build.sh

# The title the build gave the window.
title=$(sed -n 's/.*QuellgardApplicationTitle = "\(.*\)";/\1/p' build/generated/quellgard_config.h)
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
cleanup() {
  kill "${app:-}" "${wm:-}" "${xvfb:-}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

build/tools/quellgard-sample-pairs/quellgard-sample-pairs "$work"

Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
build/window/qt/quellgard-font-convertor &
app=$!
# The first visible window whose name matches; the X server may drop windows mid-search.
wait_for_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --limit 1 --name "$1" 2>/dev/null) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}
window=$(wait_for_window "^$title\$")
sleep 1

# Presses the accelerator, types the path into the dialog's name box, and waits for the load.
open_font() {
  xdotool windowactivate --sync "$window"
  sleep 0.3
  xdotool key "$1"
  dialog=$(wait_for_window "$3")
  xdotool windowactivate --sync "$dialog"
  sleep 0.5
  xdotool type --delay 5 "$2"
  xdotool key Return
  while xdotool search --onlyvisible --name "$3" >/dev/null 2>&1; do sleep 0.1; done
  sleep 0.5
}
open_font alt+o "$work/normal.fnt" "^Open"
open_font alt+k "$work/kanji.fnt" "^Open"

size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
name=$(xdotool getwindowname "$window")
echo "window: $size, title: $name"
[ "$size" = "680x376" ] && [ "$name" = "$title" ] || { echo "unexpected size or title" >&2; exit 1; }

# The window with the window manager's frame around it: the frame is the window's parent.
frame=$(xwininfo -id "$window" -children | awk '/Parent window id/ {print $4}')
read -r x y w h < <(xwininfo -id "$frame" |
  awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
echo "frame: ${w}x${h} at $x,$y"
import -window root -crop "${w}x${h}+${x}+${y}" +repage docs/window.png
echo "saved docs/window.png"
