#!/usr/bin/env bash
# Builds Glidebox and its benchmarks in Release and prints the figures: start-up, memory and
# input cost side by side with a core-Xlib baseline and Tk, then the in-process costs.
# Options are passed to the side-by-side run: --runs N (default 15), --clicks N (default 1000).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DGLIDEBOX_BENCH=ON >/dev/null
cmake --build build -j "$(nproc)" --target glidebox_bench glidebox_micro >/dev/null
build/bench/glidebox_bench "$@"
echo
build/bench/glidebox_micro
