#!/usr/bin/env bash
# The X server going away under the program (the session ends, the server
# dies) ends it with its own exit code 1: no crash, no core, whether the veil
# or a pinned copy is up.
#   x_server_gone.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
source "$(dirname "$0")/../support/xvfb.sh"

# A core, were one dumped, lands in the program's folder.
ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -Hc)"

# What there is to know when a window did not come: whether the program
# still runs, what it said, and the windows on the server.
no_window() {
  if kill -0 "$pid" 2>/dev/null; then echo "the program still runs" >&2; else echo "the program has ended" >&2; fi
  echo "its output:" >&2
  cat "$dir/log" >&2 || true
  xwininfo -root -tree >&2 || true
  fail "$1"
}

for state in veil pin; do
  start_xvfb
  dir="$work/$state"
  mkdir -p "$dir"
  cp "$program" "$dir/quillglass"
  (cd "$dir" && exec env XDG_CONFIG_HOME="$dir/config" ./quillglass >"$dir/log" 2>&1) &
  pid=$!
  wait_for 200 bash -c "xwininfo -root -tree | grep -q '800x600+0+0'" || no_window "$state: no veil"
  if [ "$state" = pin ]; then
    xdotool mousemove 100 100 mousedown 1 mousemove 150 150 mousemove 300 250 sleep 0.3 mouseup 1
    wait_for 100 bash -c "xwininfo -root -tree | grep -q '200x150+'" || no_window "pin: no pinned copy"
  fi
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  xvfb=
  code=0
  wait_for 100 bash -c "! kill -0 $pid 2>/dev/null" || { kill -KILL "$pid"; fail "$state: the program did not end"; }
  wait "$pid" || code=$?
  [ "$code" = 1 ] || { cat "$dir/log" >&2; fail "$state: exit code $code, not 1"; }
  ! ls "$dir" | grep -q '^core' || fail "$state: a core was dumped"
  echo "$state: exit code 1, no core"
done
