#!/usr/bin/env bash
# Installs the Debian packages of one set and what it builds on:
#   scripts/deps.sh run    building and running Glidebox (scripts/run.sh)
#   scripts/deps.sh test   the run set and what the tests, the benchmarks, the Windows build and
#                          the package checks need (scripts/test.sh, bench/run.sh)
#   scripts/deps.sh web    building the web page (scripts/web.sh)
# Quick when everything is already present: it only asks dpkg. Otherwise it says first what it
# installs and how much that is (packages, download and installed size, as apt reckons them), and
# installs it as root, or through sudo; without either it says in one line what it would install
# and exits with 1. A set is a plain list of packages; a foreign architecture a set needs is named
# beside it. DPKG_ADMINDIR, as dpkg takes it, names another dpkg database to ask (the tests' own).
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
  # the desktop entry and the software-centre metadata, and the catalogue's compose step that a
  # software centre's archive runs on the installed tree.
  dpkg-dev file lintian desktop-file-utils appstream appstream-compose
  # The package's reproducibility test, which builds it twice from clones of the source.
  git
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

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
foreign=$(dpkg --print-foreign-architectures)
new_architectures=()
for arch in "${architectures[@]}"; do
  grep -qx "$arch" <<<"$foreign" || new_architectures+=("$arch")
done
[[ ${#missing[@]} -eq 0 && ${#new_architectures[@]} -eq 0 ]] && exit 0

# What apt would install for them, with what they need: "N packages (and M upgraded), D MB to
# download, I MB more installed", from the package lists as they stand (sizes from the lists, an
# upgrade counting what it adds to the installed version); nothing when apt cannot tell (no lists
# yet, or packages of an architecture not added yet).
apt_options=()
[[ -n ${DPKG_ADMINDIR:-} ]] && apt_options+=(-o "Dir::State::status=$DPKG_ADMINDIR/status")
reckon() {
  local plan
  plan=$(apt-get "${apt_options[@]}" -s -qq install --no-install-recommends "$@" 2>/dev/null) ||
    return 0
  # "Inst NAME (VERSION ...)", or for an upgrade "Inst NAME [OLD] (VERSION ...)".
  local versions=() upgraded=()
  mapfile -t versions < <(awk '/^Inst / { v = $3 ~ /^\[/ ? $4 : $3; sub(/^\(/, "", v); print $2 "=" v }' <<<"$plan")
  mapfile -t upgraded < <(awk '/^Inst / && $3 ~ /^\[/ { print $2 }' <<<"$plan")
  [[ ${#versions[@]} -gt 0 ]] || return 0
  local before=0
  if [[ ${#upgraded[@]} -gt 0 ]]; then
    before=$(dpkg-query -W -f='${Installed-Size}\n' "${upgraded[@]}" | awk '{ s += $1 } END { print s + 0 }')
  fi
  apt-cache show --no-all-versions "${versions[@]}" 2>/dev/null |
    awk -v n=$((${#versions[@]} - ${#upgraded[@]})) -v u=${#upgraded[@]} -v before="$before" '
      /^Size:/ { d += $2 } /^Installed-Size:/ { i += $2 }
      END { printf "%d package%s with what %s", n, n == 1 ? "" : "s", n == 1 ? "it needs" : "they need"
            if (u) printf " and %d upgraded", u
            printf ", %.1f MB to download, %.1f MB more installed", d / 1e6, (i - before) * 1024 / 1e6 }'
}
what="${missing[*]}"
[[ ${#new_architectures[@]} -gt 0 ]] && what+="${what:+ and }the ${new_architectures[*]} architecture"

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    size=$(reckon "${missing[@]}")
    echo "deps: would install $what${size:+ ($size)}, which needs root or sudo: run 'scripts/deps.sh $1' as root" >&2
    exit 1
  fi
  sudo="sudo"
fi

for arch in "${new_architectures[@]}"; do
  echo "deps: adding the $arch architecture" >&2
  $sudo dpkg --add-architecture "$arch"
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
export DEBIAN_FRONTEND=noninteractive
echo "deps: updating the package lists" >&2
$sudo apt-get update -qq
size=$(reckon "${missing[@]}")
echo "deps: installing ${missing[*]}${size:+ ($size)}" >&2
started=$SECONDS
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "deps: installed in $((SECONDS - started)) s" >&2
