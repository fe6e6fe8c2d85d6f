#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a temporary root, checks what it
# installs and runs the end-to-end start-up tests against the installed program.
set -euo pipefail
build=$1 e2e=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
deb=$(ls "$work"/out/glidebox_*.deb)
dpkg-deb --field "$deb" Package Depends Section | sed 's/^/  /'
dpkg-deb -x "$deb" "$work/root"

for f in usr/bin/glidebox usr/share/applications/glidebox.desktop \
         usr/share/icons/hicolor/32x32/apps/glidebox.png; do
  [[ -f "$work/root/$f" ]] || { echo "package lacks /$f" >&2; exit 1; }
done
[[ -x "$work/root/usr/bin/glidebox" ]] || { echo "/usr/bin/glidebox is not executable" >&2; exit 1; }
desktop-file-validate "$work/root/usr/share/applications/glidebox.desktop"
grep -qx 'Exec=glidebox' "$work/root/usr/share/applications/glidebox.desktop"
dpkg-deb --field "$deb" Depends | grep -q 'libfreetype' || { echo "no library dependencies" >&2; exit 1; }

GLIDEBOX_UNDER_TEST="$work/root/usr/bin/glidebox" "$e2e" \
  --gtest_filter='Glidebox.WindowAppears*:Glidebox.FirstFrame*:Glidebox.CloseRequest*:Glidebox.WindowCarries*'
