#!/usr/bin/env bash
# Builds Glidebox and its benchmarks in Release and prints the figures: start-up, memory and
# input cost side by side with a core-Xlib baseline and Tk, then the in-process costs.
# Options are passed to the side-by-side run: --runs N (default 15), --clicks N (default 1000),
# --density DPI, --before PATH (an earlier build measured beside this one).
# With --wine it builds the Windows tree too and measures glidebox.exe against a plain Win32 GDI
# baseline under Wine instead (no in-process costs: those are the same code as on Linux).
# With --wayland it measures Glidebox on a private headless sway against a raw wl_shm baseline,
# and on X11, start-up and memory only (no clicks, no in-process costs).
# With --web it builds the web page and measures it in a headless Chromium instead (bench/web.py:
# its gzipped size, first frame and presses; --loads N, --presses N).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" == --web ]]; then
  shift
  scripts/web.sh >/dev/null
  exec /usr/bin/python3 bench/web.py "$@" build-web/site
fi
wine=false
wayland=false
for a in "$@"; do
  [[ $a == --wine ]] && wine=true
  [[ $a == --wayland ]] && wayland=true
done
scripts/deps.sh test
flags=(-DCMAKE_BUILD_TYPE=Release -DGLIDEBOX_BENCH=ON)
targets=(glidebox_bench glidebox_micro)
if $wine; then
  cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-windows -j "$(nproc)" --target glidebox bench_baseline_win32 >/dev/null
  flags+=(-DGLIDEBOX_WINDOWS_EXE="$PWD/build-windows/glidebox.exe")
  targets=(glidebox_bench)
fi
cmake -S . -B build "${flags[@]}" >/dev/null
cmake --build build -j "$(nproc)" --target "${targets[@]}" >/dev/null
build/bench/glidebox_bench "$@"
if ! $wine && ! $wayland; then
  echo
  build/bench/glidebox_micro
fi
