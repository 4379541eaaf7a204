# Sourced by the suite's shell tests: a scratch folder, an Xvfb of the test's
# own and the waits they share. The caller sets `set -euo pipefail` first.

work=$(mktemp -d /tmp/qg-shelltest.XXXXXX)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1; shift
  for ((i = 0; i < tenths; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# Starts an 800x600 Xvfb on a free display, exports DISPLAY and sets
# `display_number`.
# NOTE: -noreset: by default the server resets when its last client leaves,
# and drops every connection still being set up as it does; a test's probe
# (xwininfo) leaving just as the program connects then cost the program its
# display.
start_xvfb() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
  display_number=$(head -n1 "$work/display")
  export DISPLAY=":$display_number"
}
