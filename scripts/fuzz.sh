#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a bounded time (default 60 s),
# side by side. A crash leaves its input in build-fuzz/crashes/ and fails the run; it then belongs
# in the parser's table of broken inputs (the bridge's: its table of calls).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build-fuzz
CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIDEBOX_FUZZ=ON \
  -DGLIDEBOX_TESTS=OFF -DGLIDEBOX_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target form_reader_fuzz icon_fuzz atspi_fuzz font_record_fuzz >/dev/null
mkdir -p "$dir/crashes"
run() {  # target, dictionary or "", seed files...
  local target=$1 dict=$2
  shift 2
  local corpus="$dir/corpus/$target"
  rm -rf "$corpus" && mkdir -p "$corpus" && cp "$@" "$corpus/"
  local args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$dir/crashes/$target-")
  [[ -n "$dict" ]] && args+=(-dict="$dict")
  echo "fuzz: $target for ${seconds}s" >&2
  "$dir/fuzz/$target" "${args[@]}" "$corpus" 2>"$dir/$target.log" || {
    tail -40 "$dir/$target.log" >&2
    return 1
  }
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$dir/$target.log" | sed "s/^/fuzz: $target /" >&2
}
run form_reader_fuzz fuzz/form.dict fuzz/seeds/form/* UnitGlidebox.form &
form=$!
run icon_fuzz "" fuzz/seeds/icon/* res/MAINICON.ico &
icon=$!
run atspi_fuzz "" fuzz/seeds/atspi/* &
atspi=$!
run font_record_fuzz "" fuzz/seeds/fontrecord/* &
record=$!
wait $form
wait $icon
wait $atspi
wait $record
