#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer (warnings as errors)
# in build-sanitize/ and runs it. Benchmarks are left out: they add nothing a sanitizer would check.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${SANITIZE_BUILD_DIR:-build-sanitize}
jobs=${JOBS:-$(nproc)}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVO_SANITIZE=ON \
        -DTOLVO_WARNINGS_AS_ERRORS=ON -DTOLVO_BUILD_BENCHMARKS=OFF
fi
cmake --build "$build_dir" -j "$jobs"
# Qt and GLib keep some allocations for the life of the process; leaks are not what this run checks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build_dir" && ctest --output-on-failure -j "$jobs"
