#!/usr/bin/env bash
# The Linux program spawns no process and talks to nothing but the X server
# (and a session bus, when the user has one): one whole cycle (veil, drag,
# pinned copy, right click, save at close) under strace, on an Xvfb of its
# own, in a clean login-like environment.
#   no_spawn.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
source "$(dirname "$0")/../support/xvfb.sh"
start_xvfb
number=$display_number

# $1: a name for the run; further arguments: variables added to the program's environment.
run_cycle() {
  local name=$1; shift
  local dir="$work/$name"
  mkdir -p "$dir/runtime" && chmod 700 "$dir/runtime"
  cp "$program" "$dir/quillglass"
  printf '[Options]\nAutoSave=1\nOpacityGrab=100\n' >"$dir/quillglass.ini"

  env -i PATH="$PATH" HOME="$dir" USER="$(id -un)" LANG=C.UTF-8 DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$dir/runtime" "$@" \
    strace -f -qq -o "$dir/trace" -e trace=process,connect "$dir/quillglass" >"$dir/log" 2>&1 &
  local pid=$!

  wait_for 200 xdotool search --onlyvisible --classname quillglass || fail "$name: no veil"
  xdotool mousemove 100 100 sleep 0.2 mousedown 1 sleep 0.1 mousemove 150 150 sleep 0.1 mousemove 300 250 sleep 0.2 mouseup 1
  wait_for 100 xdotool search --onlyvisible --name "pinned snapshot" || fail "$name: no pinned copy"
  xdotool mousemove 200 200 sleep 0.2 click 3
  local status=0
  wait_for 100 bash -c "! kill -0 $pid 2>/dev/null" || { kill "$pid"; fail "$name: the program did not end"; }
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "$name: exit $status: $(tail -5 "$dir/log")"
  grep -q "InvertColors=0" "$dir/quillglass.ini" || fail "$name: the close did not save the settings"

  # Only the program's own exec, no process of its own, connects only to the
  # X server (and the bus given, if any).
  local trace="$dir/trace" allowed="/tmp/.X11-unix/X$number\""
  [ -n "${bus:-}" ] && allowed="$allowed|$bus\""
  local execs forks connects
  execs=$(grep -c 'execve(' "$trace" || true)
  forks=$(grep -E '(^|[^a-z_])(fork|vfork)\(|clone3?\(' "$trace" | grep -v CLONE_THREAD || true)
  connects=$(grep 'connect(' "$trace" | grep -vE "sun_path=@?\"($allowed)" || true)
  [ "$execs" -eq 1 ] || fail "$name: $((execs - 1)) more exec calls: $(grep 'execve(' "$trace" | sed -n 2,4p)"
  [ -z "$forks" ] || fail "$name: a process was started: $forks"
  [ -z "$connects" ] || fail "$name: connected elsewhere: $connects"
  echo "$name: one exec, no process started, $(grep -c 'connect(' "$trace") connects, all allowed"
}

# No session bus: none may be started (libdbus would run dbus-launch).
bus= run_cycle nobus
# A session bus named by the user is the one used (here nobody listens on it).
bus="$work/bus" run_cycle bus DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
