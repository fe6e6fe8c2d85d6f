#!/usr/bin/env bash
# Installs the Debian packages of one set and what it builds on:
#   scripts/deps.sh run    building and running Glidebox (scripts/run.sh)
#   scripts/deps.sh test   the run set and what the tests, the benchmarks, the Windows build and
#                          the package checks need (scripts/test.sh, bench/run.sh)
#   scripts/deps.sh web    building the web page (scripts/web.sh)
# Quick when everything is already present: it only asks dpkg. Uses sudo when not run as root.
# A set is a plain list of packages; a foreign architecture a set needs is named beside it.
set -euo pipefail

run_packages=(
  # The compiler and the build.
  g++ cmake pkg-config make
  # The X11 window backend and the font source, and a face for the captions.
  libx11-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  # The Wayland window backend: libwayland-client and -cursor, xkbcommon for the keyboard's
  # modifiers, and the protocols' XML with the scanner that turns them into code at build time.
  libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev
  # The accessibility bridge's build: libdbus's headers (the library itself is loaded at run time,
  # when a session bus is there).
  libdbus-1-dev
)

test_packages=(
  # The unit tests and the in-process benchmarks.
  libgtest-dev libgmock-dev libbenchmark-dev
  # The end-to-end tests and the side-by-side benchmark: a private X server driven through XTest,
  # its resources (xrdb), a window manager, and the benchmark's Tk window.
  libxtst-dev xvfb x11-xserver-utils openbox tk
  # The Wayland end-to-end tests: a headless sway (whose IPC client is swaymsg) and grim for its
  # screenshots; the tests' own compositor is on libwayland-server (in libwayland-dev).
  sway grim
  # Accessibility end to end: a private D-Bus session (dbus-run-session, dbus-send), the desktop's
  # accessibility bus and its registry, and the screen readers' own client library.
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi
  # Fuzzing the parsers with libFuzzer.
  clang libclang-rt-14-dev
  # The 32-bit Windows build and Wine to run it (wine32 is an i386 package), and NSIS for its
  # installer.
  g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest wine wine32:i386 fonts-wine nsis
  # The Debian package and its checks: dependencies from the binary, the distribution's checker,
  # the desktop entry and the software-centre metadata.
  dpkg-dev file lintian desktop-file-utils appstream
  # The web page's tests: a headless Chromium driven through its DevTools protocol by a small
  # python client.
  chromium python3-websocket
)
test_architectures=(i386)

# The web page (scripts/web.sh): Debian's Emscripten and the CMake it runs.
web_packages=(cmake emscripten)

usage() {
  echo "usage: scripts/deps.sh run|test|web" >&2
  exit 2
}
[[ $# -eq 1 ]] || usage
case $1 in
  run) packages=("${run_packages[@]}") architectures=() ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") architectures=("${test_architectures[@]}") ;;
  web) packages=("${web_packages[@]}") architectures=() ;;
  *) usage ;;
esac

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
foreign=$(dpkg --print-foreign-architectures)
for arch in "${architectures[@]}"; do
  grep -qx "$arch" <<<"$foreign" || $sudo dpkg --add-architecture "$arch"
done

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
