#!/usr/bin/env bash
# Makes the README's pictures (docs/veil.png, docs/drag.png, docs/pinned.png)
# on an Xvfb of its own with the picom compositor, so that the veil and the
# pinned copy show their translucency: the veil at start, a drag, and the
# pinned copy staying put while the chart beneath it changes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --screenshots
cmake --preset linux >/dev/null
cmake --build build/linux -j"$(nproc)" --target quillglass

work=$(mktemp -d /tmp/quillglass-shots.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

W=960 H=600
Xvfb -displayfd 3 -screen 0 ${W}x${H}x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

# A desktop with something worth pinning: a bar chart, its labels and a note.
scene() {  # scene OUT HEIGHTS...
  local out=$1; shift
  local args=() x=140 i=0 colours=("#4e79a7" "#f28e2b" "#e15759" "#76b7b2" "#59a14f" "#edc948")
  for h in "$@"; do
    args+=(-fill "${colours[i]}" -draw "rectangle $x,$((470 - h)) $((x + 70)),470")
    args+=(-fill "#333333" -draw "text $((x + 14)),$((492)) 'Q$((i + 1))'")
    x=$((x + 110)); i=$((i + 1))
  done
  convert -size ${W}x${H} gradient:"#f4f6f8-#dde3ea" -font DejaVu-Sans -pointsize 16 \
    -fill white -stroke "#c8d0da" -draw "roundrectangle 90,60 870,540 12,12" -stroke none \
    -fill "#222222" -pointsize 24 -draw "text 120,105 'Sales by quarter'" -pointsize 16 \
    -stroke "#b0b8c2" -draw "line 120,470 840,470" -stroke none "${args[@]}" "$out"
}
scene "$work/before.png" 180 240 150 300 260 330
scene "$work/after.png" 120 90 210 140 310 180
# The scene is ordinary windows at the screen's corner, drawn by the
# compositor beneath the program's: the changed chart below, the first one
# above it until the chart "changes".
display -immutable -borderwidth 0 -geometry +0+0 "$work/after.png" &
pids+=($!)
sleep 1
display -immutable -borderwidth 0 -geometry +0+0 "$work/before.png" &
before=$!
pids+=($before)
sleep 1

picom --backend xrender --no-fading-openclose >/dev/null 2>&1 &
pids+=($!)
sleep 1

shot() {  # shot NAME: the whole screen, scaled down and reduced to a palette
  sleep 0.8
  import -window root "$work/$1-full.png"
  convert "$work/$1-full.png" -resize 640x -colors 255 PNG8:"docs/$1.png"
}

mkdir -p docs
settings=$work/config/quillglass
mkdir -p "$settings"
printf '[Options]\nOpacityImage=235\nOpacityGrab=110\n' >"$settings/quillglass.ini"
# The program as a user starts it: settings in its own per-user file.
XDG_CONFIG_HOME=$work/config build/linux/quillglass >/dev/null 2>&1 &
pids+=($!)
sleep 2
shot veil

xdotool mousemove 330 250 mousedown 1
for x in 380 430 480 530 580 620; do xdotool mousemove $x $((x - 60)); sleep 0.05; done
shot drag
xdotool mouseup 1
sleep 1

# The chart beneath changes; the pinned copy keeps showing the old bars.
kill "$before"
sleep 1
shot pinned

xdotool key Escape
ls -l docs/*.png
