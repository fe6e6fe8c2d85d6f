#!/usr/bin/env bash
# Makes a fresh 32-bit Wine prefix in DIR for running the Windows build: no crash dialog, no offer
# to install Mono or Gecko, and Wine's own fonts linked into its Fonts folder (this Wine does not
# find them by itself). Wine's output goes to DIR/setup.log, never to a pipe its helpers would hold.
set -euo pipefail
dir=$1
mkdir -p "$dir"
export WINEPREFIX=$dir WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
{
  wineboot -i
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
} >"$dir/setup.log" 2>&1 </dev/null
mkdir -p "$dir/drive_c/windows/Fonts"
ln -sf /usr/share/wine/fonts/* "$dir/drive_c/windows/Fonts/"
