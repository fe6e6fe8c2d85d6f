#!/usr/bin/env bash
# Installs what is missing, builds Glidebox and its tests, and runs every test (the end-to-end ones
# start their own Xvfb), then builds the program with each of its parts left out (X11, Wayland,
# accessibility), starts each on a display it has, and fuzzes the parsers for a minute each. The
# Windows program is built too, with its zip and installer; its unit tests and the packages'
# install test run under Wine, and its end-to-end test drives it there. The web page is built too
# and driven in a headless Chromium. With --sanitize the build uses AddressSanitizer and
# UBSan, and the Windows build and the fuzzing are left to the plain run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

dir=build
# Tests and benchmarks are asked for by name: scripts/run.sh builds the same folder without them.
flags=(-DGLIDEBOX_TESTS=ON -DGLIDEBOX_BENCH=ON)
if [[ "${1:-}" == "--sanitize" ]]; then
  dir=build-sanitize
  flags+=(-DCMAKE_BUILD_TYPE=Debug -DGLIDEBOX_SANITIZE=ON)
else
  flags+=(-DCMAKE_BUILD_TYPE=Release)
  # The Windows build, and its unit tests under Wine in a fresh prefix of their own.
  cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-windows -j "$(nproc)"
  # Its portable zip and installer, checked by a test of that build.
  cmake --build build-windows --target package >/dev/null
  prefix=$(mktemp -d /tmp/glidebox-wine-XXXXXX)
  scripts/wine-prefix.sh "$prefix"
  status=0
  # Wine's own errors of exception handling stay on: a crash may otherwise pass for an exit of 0.
  WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all,err+seh WINEDLLOVERRIDES="mscoree,mshtml=" \
    ctest --test-dir build-windows --output-on-failure </dev/null || status=$?
  WINEPREFIX=$prefix wineserver -k || true
  rm -rf "$prefix"
  [[ $status -eq 0 ]] || exit $status
  flags+=(-DGLIDEBOX_WINDOWS_EXE="$PWD/build-windows/glidebox.exe")
fi
# The web page, tested end to end in a headless Chromium from this tree.
scripts/web.sh >/dev/null
flags+=(-DGLIDEBOX_WEB_SITE="$PWD/build-web/site")
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
if [[ "${1:-}" != "--sanitize" ]]; then
  # Each part left out in a program of its own build, which must still start on a display it
  # has, show its window and end on a close request: the full build's scenarios of that, on it.
  check() {  # folder's suffix, option, the scenarios to run
    local out=build-no-$1
    cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DGLIDEBOX_TESTS=OFF -DGLIDEBOX_BENCH=OFF \
      -DGLIDEBOX_"$2"=OFF >/dev/null
    cmake --build "$out" -j "$(nproc)" --target glidebox >/dev/null
    echo "without $2: the scenarios $3 on $out/glidebox" >&2
    GLIDEBOX_UNDER_TEST="$PWD/$out/glidebox" "$dir/tests/scenario_tests" --gtest_filter="$3"
  }
  check x11 X11 '*/Sway_FirstFrame:*/Sway_Close'
  check wayland WAYLAND '*/Xvfb_FirstFrame:*/Xvfb_Close'
  check a11y ACCESSIBILITY '*/Xvfb_FirstFrame:*/Xvfb_Close'
  # And the Windows program without its accessible objects, under Wine.
  cmake -S . -B build-windows-no-a11y -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release -DGLIDEBOX_TESTS=OFF -DGLIDEBOX_BENCH=OFF \
    -DGLIDEBOX_ACCESSIBILITY=OFF >/dev/null
  cmake --build build-windows-no-a11y -j "$(nproc)" --target glidebox >/dev/null
  echo "without ACCESSIBILITY on Windows: the scenarios on build-windows-no-a11y/glidebox.exe" >&2
  GLIDEBOX_WINDOWS_UNDER_TEST="$PWD/build-windows-no-a11y/glidebox.exe" \
    "$dir/tests/scenario_tests" --gtest_filter='*/Wine_FirstFrame:*/Wine_Close'
  scripts/fuzz.sh "${GLIDEBOX_FUZZ_SECONDS:-60}"
fi
