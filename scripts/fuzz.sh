#!/usr/bin/env bash
# Builds the settings fuzz targets (clang's libFuzzer, with ASan and UBSan)
# in build/fuzz and runs each for a bounded time, from the seed corpus in
# tests/fuzz/corpus, side by side. A crash, a sanitizer report or a broken
# property fails the run; the input that did it is kept in the target's
# folder under build/fuzz/runs and named in the log.
#   scripts/fuzz.sh [SECONDS]     default 60 for each target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
targets=(settings_read_fuzz settings_write_fuzz)

cmake -S tests/fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build/fuzz -j"$jobs"

runs="$PWD/build/fuzz/runs"
rm -rf "$runs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
declare -A pids
for target in "${targets[@]}"; do
  corpus=tests/fuzz/corpus/${target#settings_}
  corpus=${corpus%_fuzz}
  mkdir -p "$runs/$target/corpus"
  cp "$corpus"/* "$runs/$target/corpus/"
  # New inputs go to the copy; the seeds in the repository stay as they are.
  (cd "$runs/$target" && exec "$OLDPWD/build/fuzz/$target" -max_total_time="$seconds" -max_len=2048 \
     -timeout=10 -print_final_stats=1 corpus) >"$runs/$target.log" 2>&1 &
  pids[$target]=$!
done

status=0
for target in "${targets[@]}"; do
  s=0
  wait "${pids[$target]}" || s=$?
  echo "== fuzz: $target (exit status $s)"
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' "$runs/$target.log" || true
  if [ "$s" -ne 0 ]; then
    tail -n 60 "$runs/$target.log"
    status=1
  fi
done
exit $status
