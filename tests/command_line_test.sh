#!/usr/bin/env bash
# The real program's command line, with no display at all: each row's arguments, the exit code,
# the stream that carries the answer (the other stays empty) and a part of the text; and for the
# Windows program, what it shows when it has no standard handles.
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
    # How the Linux program chooses its display (among the backends the build holds), in its help.
    "--help|0|out|The window opens on the "
    # Without arguments it does look for a display, and says that there is none: so the answers
    # above came without one.
    "|1|err|DISPLAY"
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
# Started as from Explorer, with no standard handles, the Windows program shows the same answers in a
# message box (read and closed by win32_message_box.exe, beside it), on a private X server.
# A prefix of its own, whose desktop is on that server from its start.
if [[ ${#runner[@]} -gt 0 ]]; then
  box=$(dirname "$program")/win32_message_box.exe
  Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap 'wineserver -k 2>/dev/null; kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$work/display")
  "$(dirname "$0")/../scripts/wine-prefix.sh" "$WINEPREFIX"
  # args|exit code|fragment
  boxes=(
    "--help|0|Usage: glidebox [--help | --version]"
    "--no-such-option|2|glidebox: unknown option '--no-such-option' (see 'glidebox --help')"
  )
  for row in "${boxes[@]}"; do
    IFS='|' read -r args code fragment <<<"$row"
    read -ra argv <<<"$args"
    "${runner[@]}" start /wait /unix "$(realpath "$program")" "${argv[@]}" </dev/null >"$work/out" 2>&1 &
    started=$!
    problem=""
    "${runner[@]}" "$box" glidebox >"$work/box" 2>>"$work/out" </dev/null || problem="no message box came"
    status=0
    wait $started || status=$?
    if [[ -z $problem && $status -ne $code ]]; then
      problem="exit code $status, not $code"
    elif [[ -z $problem ]] && ! grep -qF -- "$fragment" "$work/box"; then
      problem="the box says \"$(cat "$work/box")\", not \"$fragment\""
    fi
    if [[ -n $problem ]]; then
      echo "FAIL: glidebox $args without standard handles: $problem" >&2
      sed 's/^/  out: /' "$work/out" >&2
      failures=$((failures + 1))
    else
      echo "ok: glidebox $args without standard handles -> $code, a message box"
    fi
  done
fi
[[ $failures -eq 0 ]]
