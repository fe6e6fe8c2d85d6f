#!/usr/bin/env bash
# Installs what building and running needs when it is missing, builds Glidebox (not its tests) and
# starts it on the desktop's display (Wayland, else X11).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DGLIDEBOX_TESTS=OFF -DGLIDEBOX_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target glidebox
exec build/glidebox
