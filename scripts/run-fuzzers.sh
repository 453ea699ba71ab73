#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (everything instrumented, AddressSanitizer and
# UndefinedBehaviorSanitizer on) in a build folder of their own, then runs the targets side by side,
# each for the given number of seconds (default 30), on a scratch corpus grown from the seeds in
# fuzz/corpus/<target> and the saved findings in fuzz/regressions/<target>, which stay untouched.
#
#   scripts/run-fuzzers.sh [seconds] [target...]
#
# A crash, hang (over 10 s for one input), leak, sanitizer report or broken expectation stops that
# target and fails the run; the input is left in <build>/fuzz-findings/<target>/ (copy it to
# fuzz/regressions/<target>/ once fixed). The build folder is build-fuzz, or TOLVO_FUZZ_BUILD_DIR.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then targets=(import_parser export_roundtrip jsonrpc_line line_buffer secrets_file); fi
build=${TOLVO_FUZZ_BUILD_DIR:-$here/build-fuzz}
jobs=${JOBS:-$(nproc)}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTOLVO_FUZZ=ON -DTOLVO_BUILD_TESTS=OFF -DTOLVO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target fuzzers -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The targets run side by side: each gets its full time on the wall clock, so the whole run takes
# about one target's time rather than the sum.
fuzz_one() {
  local target=$1
  local corpus="$build/fuzz-corpus/$target"
  local findings="$build/fuzz-findings/$target"
  local log="$build/fuzz-$target.log"
  mkdir -p "$corpus" "$findings"
  local seeds=("$here/fuzz/corpus/$target")
  if [ -d "$here/fuzz/regressions/$target" ]; then seeds+=("$here/fuzz/regressions/$target"); fi
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/")
  if [ -f "$here/fuzz/dictionaries/$target.dict" ]; then options+=(-dict="$here/fuzz/dictionaries/$target.dict"); fi
  local status=0
  "$build/bin/fuzz_$target" "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  # The last status line and the final statistics: executions, speed, coverage.
  local done_line speed runs
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  speed=$(grep -E '^stat::average_exec_per_sec' "$log" | awk '{print $2}' || true)
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
  if ((status != 0)); then
    echo "fuzz $target: FAILED (exit $status), input kept in $findings; log $log" >&2
    grep -E 'ERROR|SUMMARY|fuzz expectation|runtime error' "$log" | head -5 >&2 || true
    return 1
  fi
  echo "fuzz $target: ${runs:-?} runs in ${seconds}s, ${speed:-?} exec/s; ${done_line#*DONE   }"
}

pids=()
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || failed+=("${targets[$i]}")
done

if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
