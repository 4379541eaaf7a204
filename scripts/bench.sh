#!/usr/bin/env bash
# Builds the Linux program and prints its grab and pin figures on a fresh
# 3840x2160 Xvfb of its own; then the pin's again under each compositing
# manager the end-to-end suite plays on (picom with XRender, xfwm4, marco,
# mutter, muffin, kwin), each on an Xvfb of its own, with the same pin
# released as soon as the veil is mapped besides; then the Wayland backend's
# on a headless sway of its own at 3840x2160, and on a headless KWin.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build build/linux -j"$(nproc)" --target quillglass quillglass_bench bare_qt_window bare_xlib_pin \
  quillglass_wayland_bench bare_layer_surface bare_layer_pin quillglass_kwin_bench bare_kwin_pin
fdfile=$(mktemp)
xvfb=
picom=
manager=
home=
# NOTE: under set -e a command that fails in the EXIT trap ends the script
# with its status: the kill of a process already gone would turn a run that
# went through into exit 1. What the script itself exited with is kept.
clean_up() {
  local status=$?
  kill $picom $xvfb 2>/dev/null || true
  [ -z "$manager" ] || kill -- -"$manager" 2>/dev/null || true
  rm -rf "$fdfile" $home
  exit "$status"
}
trap clean_up EXIT
start_xvfb() {
  : >"$fdfile"
  Xvfb -displayfd 3 -screen 0 3840x2160x24 -nolisten tcp -noreset 3>"$fdfile" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$fdfile")"
}
start_xvfb
build/linux/bench/quillglass_bench --program build/linux/quillglass --bare build/linux/bench/bare_qt_window \
  --bare-pin build/linux/bench/bare_xlib_pin

echo
picom --backend xrender --config /dev/null >/dev/null 2>&1 &
picom=$!
sleep 1
build/linux/bench/quillglass_bench --program build/linux/quillglass --bare-pin build/linux/bench/bare_xlib_pin \
  --pin-only --quick --label "with picom (xrender)"
kill $picom $xvfb 2>/dev/null || true
wait $picom $xvfb 2>/dev/null || true
picom=

# A window manager that composites, started as the end-to-end suite starts
# it: on a fresh Xvfb, in a session of its own (a bus of its own; the whole
# session ends with the section), with a home of its own (stock settings).
#   under LABEL PROGRAM [BENCH-OPTION...] -- COMMAND...
under() {
  local label=$1 program=$2
  shift 2
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  echo
  if ! command -v "$program" >/dev/null; then
    echo "with $label: $program is not installed, skipped"
    return
  fi
  start_xvfb
  home=$(mktemp -d)
  mkdir -p "$home/.config"
  # kwin composites with OpenGL only; the suite's settings for it.
  printf '[Compositing]\nEnabled=true\nBackend=OpenGL\n' >"$home/.config/kwinrc"
  HOME=$home XDG_CONFIG_HOME=$home/.config NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory \
    setsid env -u DBUS_SESSION_BUS_ADDRESS "$@" >"$home/log" 2>&1 &
  manager=$!
  build/linux/bench/quillglass_bench --program build/linux/quillglass --bare-pin build/linux/bench/bare_xlib_pin \
    --pin-only --quick --wait-compositor --managed-bare "${options[@]}" --label "with $label" ||
    { echo "($program's log ends:)"; tail -n 15 "$home/log"; }
  kill -- -"$manager" 2>/dev/null || true
  kill $xvfb 2>/dev/null || true
  wait $xvfb 2>/dev/null || true
  manager=
  rm -rf "$home"
  home=
}
# NOTE: xfwm4 reads its settings through xfconfd, which it reaches on a
# session bus.
under "xfwm4's compositor" xfwm4 -- dbus-run-session -- xfwm4 --sm-client-disable --compositor=on
under "marco --composite" marco -- dbus-run-session -- marco --replace --sm-disable --composite
# mutter, muffin and kwin paint their own background over the root window:
# the pattern is shown in a desktop window as well.
under "mutter --x11" mutter --desktop-window -- \
  env LIBGL_ALWAYS_SOFTWARE=1 dbus-run-session -- mutter --x11 --replace --sm-disable
under "muffin" muffin --desktop-window -- \
  env LIBGL_ALWAYS_SOFTWARE=1 dbus-run-session -- muffin --x11 --replace --sm-disable
# kwin turns its animations off on a software renderer unless forced; users
# have them.
under "kwin_x11 (OpenGL)" kwin_x11 --desktop-window -- \
  env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS KWIN_COMPOSE=O2 KWIN_EFFECTS_FORCE_ANIMATIONS=1 \
  LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb dbus-run-session -- kwin_x11 --replace

echo
build/linux/bench/quillglass_wayland_bench --program build/linux/quillglass --bare build/linux/bench/bare_layer_surface \
  --bare-pin build/linux/bench/bare_layer_pin
echo
build/linux/bench/quillglass_kwin_bench --program build/linux/quillglass --bare build/linux/bench/bare_kwin_pin
