#!/usr/bin/env bash
# Builds the Linux program and prints its grab and pin figures on a fresh
# 3840x2160 Xvfb of its own; then the pin's again with a compositing manager
# (picom, XRender) running; then the Wayland backend's on a headless sway of
# its own at 3840x2160.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build build/linux -j"$(nproc)" --target quillglass quillglass_bench bare_qt_window bare_xlib_pin \
  quillglass_wayland_bench bare_layer_surface
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 3840x2160x24 -nolisten tcp 3>"$fdfile" &
xvfb=$!
picom=
trap 'kill $picom $xvfb 2>/dev/null; rm -f "$fdfile"' EXIT
for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$fdfile")"
build/linux/bench/quillglass_bench --program build/linux/quillglass --bare build/linux/bench/bare_qt_window \
  --bare-pin build/linux/bench/bare_xlib_pin

echo
picom --backend xrender --config /dev/null >/dev/null 2>&1 &
picom=$!
sleep 1
build/linux/bench/quillglass_bench --program build/linux/quillglass --bare-pin build/linux/bench/bare_xlib_pin \
  --pin-only --label "with picom (xrender)"

echo
build/linux/bench/quillglass_wayland_bench --program build/linux/quillglass --bare build/linux/bench/bare_layer_surface
