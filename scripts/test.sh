#!/usr/bin/env bash
# Builds both builds (and the sanitizer build) and runs every test: unit tests
# natively and under Wine, and the end-to-end suite on the suite's own Xvfb,
# with and without a window manager; and beside them the packaging from a
# bare copy of the sources and the settings fuzz targets. Exits non-zero on
# any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

for preset in linux windows sanitize; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset" -j"$jobs"
done

# Both packages, with lintian, desktop-file-validate and appstreamcli.
scripts/package.sh

# A throw-away Wine prefix for the Windows unit tests: no network, and no
# Mono or Gecko prompts.
work=$(mktemp -d /tmp/quillglass-test.XXXXXX)
export WINEPREFIX="$work/wine" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all WINEARCH=win64
cleanup() {
  WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wineserver -w

# Any leak or error in the sanitizer build fails its test; the one
# suppression is a leak inside a system library that Qt loads.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# The suites run side by side: each e2e run starts X servers of its own, and
# each Wine prefix is used by one suite only (the Windows tests and the Wine
# durability run share one, so they run in sequence within one suite). Each
# suite writes a log of its own; the logs are printed whole, in the order
# below, each as soon as it and the ones before it have ended.
ctest_suite() {
  # NOTE: the Windows e2e modes have a Wine prefix each and could run side by
  # side (ctest -j3 took the suite from ~28 to ~14 minutes), but then
  # xfwm4's compositor case and the Wine durability run each failed once in
  # a run: one after another until that is understood. Tried since on two
  # cores (taskset -c 0,1): the Windows tests at -j3 took 8 minutes (their
  # prefixes made already); xfwm4's compositor mode passed 30 runs beside
  # three other modes; but once icewm left the pin of a picture across the
  # first monitor's edge inside the first monitor (at x 593, not 696), which
  # is not understood either.
  local dir=$1
  shift
  ctest --test-dir "build/$dir" --output-on-failure --timeout 1200 "$@"
}
# Saves killed at random moments, in both builds: the settings file must hold
# the old or the new values, whole, and no temporary file may pile up. A save
# under Wine takes longer, so its kills are spread wider.
durability=build/linux/tests/durability/settings_durability
linux_suite() {
  local s=0
  ctest_suite linux -LE 'kwin|gnome' || s=1
  echo "== durability: linux"
  "$durability" --kills 300 build/linux/tests/durability/settings_saver || s=1
  return $s
}
windows_suite() {
  local s=0
  ctest_suite windows || s=1
  echo "== durability: wine"
  # One Wine server for the whole run, up before the first save: each kill
  # leaves the prefix without a program, and a server left to itself starts
  # to shut down 3 s later, which a loaded machine's next start can meet.
  # Wine's own errors are shown, so that a start that fails says why (but
  # not its desktop process's, which finds no display here and needs none).
  wineserver -k 2>/dev/null || true  # whatever the tests above left (nothing, normally)
  wineserver -w
  wineserver -p || echo "no persistent Wine server (exit status $?): the run goes on without"
  WINEDEBUG=-all,err+all,err-winediag,err-systray \
    "$durability" --kills 300 --max-delay-ms 150 wine build/windows/tests/durability/settings_saver.exe || s=1
  wineserver -k || true
  wineserver -w
  return $s
}
sanitize_suite() { ctest_suite sanitize -LE 'kwin|gnome'; }
# The cases on headless KWins (each its own, with its own session bus): the
# native backend on KDE Plasma's Wayland session, and the copy KWin refuses.
kwin_suite() { ctest_suite linux -L kwin -j"$((jobs < 4 ? jobs : 4))"; }
# The headless GNOME Shells: each test starts one of its own (its own runtime
# folder, buses and X display), so a few run side by side.
gnome_suite() { ctest_suite linux -L gnome -j3; }
# The README's way to the .deb, as a newcomer takes it: on a copy of the
# sources with no build folder yet, package.sh is the first command.
package_suite() {
  local copy="$work/fresh-clone"
  mkdir -p "$copy"
  git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - | tar -C "$copy" -xf -
  [ ! -e "$copy/build" ] || { echo "the copy has a build folder already" >&2; return 1; }
  "$copy/scripts/package.sh" linux
}

# The settings fuzz targets, a minute each, under ASan and UBSan.
fuzz_suite() { scripts/fuzz.sh 60; }

suites=(linux windows sanitize package fuzz kwin gnome)  # a further suite: a function NAME_suite, and its name here
logs="$work/logs"
mkdir -p "$logs"
declare -A pids
for suite in "${suites[@]}"; do
  "${suite}_suite" >"$logs/$suite.log" 2>&1 &
  pids[$suite]=$!
done

status=0
for suite in "${suites[@]}"; do
  suite_status=0
  wait "${pids[$suite]}" || suite_status=$?
  echo "== test: $suite (exit status $suite_status)"
  cat "$logs/$suite.log"
  [ "$suite_status" -eq 0 ] || status=1
done
exit $status
