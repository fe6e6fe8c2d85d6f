#!/usr/bin/env bash
# The real program's command line, with no display at all: each row's arguments, the exit code,
# the stream that carries the answer (the other stays empty) and a part of the text.
#   command_line_test.sh PROGRAM VERSION [RUNNER...]   (RUNNER: wine, for the Windows program)
# GLIDEBOX_BACKENDS names the Linux program's backends when it holds only one (Wayland or X11).
set -euo pipefail
program=$1 version=$2
shift 2
runner=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
failures=0

# args|exit code|stream|fragment
rows=(
  "--help|0|out|Usage: glidebox [--help | --version]"
  "--help|0|out|--version  show the program's name and version and exit"
  "-h|0|out|Select a square and drive it from two bars."
  "--version|0|out|glidebox $version"
  "--version --help|0|out|glidebox $version"
  "--no-such-option|2|err|glidebox: unknown option '--no-such-option' (see 'glidebox --help')"
  "stray|2|err|glidebox: unexpected argument 'stray' (see 'glidebox --help')"
  "--help stray|2|err|unexpected argument 'stray'"
)
if [[ ${#runner[@]} -eq 0 && ${GLIDEBOX_BACKENDS:-Wayland X11} != "Wayland X11" ]]; then
  # A program of one backend says its own reason.
  rows+=("|1|err|glidebox: $([[ $GLIDEBOX_BACKENDS == Wayland ]] && echo WAYLAND_DISPLAY ||
    echo "cannot open display: DISPLAY") is not set")
elif [[ ${#runner[@]} -eq 0 ]]; then
  rows+=(
    # How the Linux program chooses its display, in its help.
    "--help|0|out|'env -u WAYLAND_DISPLAY glidebox' chooses X11"
    # Without arguments it does look for a display, and says that there is none: so the answers
    # above came without one.
    "|1|err|no display could be opened"
  )
fi

for row in "${rows[@]}"; do
  IFS='|' read -r args code stream fragment <<<"$row"
  read -ra argv <<<"$args"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/runtime" \
    "${runner[@]}" "$program" "${argv[@]}" >"$work/out" 2>"$work/err" </dev/null || status=$?
  other=err
  [[ $stream == err ]] && other=out
  # Wine's programs end their lines as Windows does.
  sed -i 's/\r$//' "$work/out" "$work/err"
  problem=""
  if [[ $status -ne $code ]]; then
    problem="exit code $status, not $code"
  elif ! grep -qF -- "$fragment" "$work/$stream"; then
    problem="std$stream lacks \"$fragment\""
  elif [[ -s $work/$other ]]; then
    problem="std$other is not empty"
  elif [[ $stream == err && $(wc -l <"$work/err") -ne 1 ]]; then
    problem="the error is not one line"
  fi
  if [[ -n $problem ]]; then
    echo "FAIL: glidebox $args: $problem" >&2
    sed 's/^/  out: /' "$work/out" >&2
    sed 's/^/  err: /' "$work/err" >&2
    failures=$((failures + 1))
  else
    echo "ok: glidebox $args -> $code, std$stream"
  fi
done
[[ $failures -eq 0 ]]
