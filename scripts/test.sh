#!/usr/bin/env bash
# Installs what is missing, builds Glidebox and its tests, and runs every test (the end-to-end ones
# start their own Xvfb), then fuzzes the parsers for a minute each. With --sanitize the build uses
# AddressSanitizer and UBSan, and the fuzzing is left to the plain run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

dir=build
flags=(-DCMAKE_BUILD_TYPE=Release)
if [[ "${1:-}" == "--sanitize" ]]; then
  dir=build-sanitize
  flags=(-DCMAKE_BUILD_TYPE=Debug -DGLIDEBOX_SANITIZE=ON)
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
if [[ "${1:-}" != "--sanitize" ]]; then
  scripts/fuzz.sh "${GLIDEBOX_FUZZ_SECONDS:-60}"
fi
