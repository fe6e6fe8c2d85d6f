#!/usr/bin/env bash
# Installs the Debian packages needed to build, run, test and benchmark Glidebox.
# Quick when everything is already present: it only asks dpkg.
set -euo pipefail

packages=(
  g++ cmake pkg-config make
  libx11-dev libxext-dev libxtst-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libdbus-1-dev
  # Accessibility end to end: a private D-Bus session, the desktop's accessibility bus and the
  # screen readers' own client library.
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11-xserver-utils openbox tk dpkg-dev file desktop-file-utils
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest wine wine32:i386 fonts-wine
)

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
# Wine runs the 32-bit Windows build, which needs the i386 architecture's packages.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
