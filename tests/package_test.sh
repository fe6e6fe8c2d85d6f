#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks it as the distribution and the software
# centres do: lintian, the desktop entry, the AppStream metadata and the versions the documents
# name. Then installs it with dpkg into a private root, runs the end-to-end start-up tests against
# the installed program, purges it and checks that nothing is left.
set -euo pipefail
build=$1 e2e=$2 scenarios=$3
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
deb=$(ls "$work"/out/glidebox_*.deb)
dpkg-deb --field "$deb" Package Version Section Priority Depends | sed 's/^/  /'
version=$(dpkg-deb --field "$deb" Version)
dpkg-deb --field "$deb" Depends | grep -q 'libfreetype' || fail "no library dependencies"

# No error and no warning; what lintian only mentions (infos) is shown. Nothing is overridden.
lintian --fail-on error,warning --display-info "$deb" 2> >(grep -v '^running with root' >&2)

# The changelog's latest entry and the metadata's latest release are this version.
[[ $(dpkg-parsechangelog -l "$source/dist/changelog" -S Version) == "$version" ]] ||
  fail "dist/changelog's latest entry is not version $version"
metainfo=$source/dist/glidebox.metainfo.xml
release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
[[ $release == "$version" ]] || fail "the metainfo's latest release is $release, not $version"
# The screenshot it names is the one in dist/, at the size it states.
image=$(grep -o '<image [^>]*>[^<]*' "$metainfo")
shot=$source/dist/${image##*/}
[[ -f $shot ]] || fail "the metainfo's screenshot ${image##*/} is not in dist/"
size=$(sed -E 's/.*width="([0-9]+)" height="([0-9]+)".*/\1 x \2/' <<<"$image")
file -b "$shot" | grep -q "^PNG image data, $size," || fail "$shot is not a PNG of $size"

# Installed into a root and a dpkg database of its own, logging there: no other package's files or
# triggers, and nothing written to the system's dpkg.
root=$work/root admin=$work/admin
mkdir -p "$root" "$admin/info" "$admin/updates"
touch "$admin/status"
# Its dependencies are not in that database: dpkg is told so, and its notes about them go to a log.
dpkg() {
  command dpkg --instdir="$root" --admindir="$admin" --log="$work/dpkg-actions.log" \
    --force-not-root --force-depends "$@" \
    >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg $* failed"; }
}
dpkg --install "$deb"
for f in usr/bin/glidebox usr/share/applications/glidebox.desktop usr/share/metainfo/glidebox.metainfo.xml \
         usr/share/icons/hicolor/32x32/apps/glidebox.png usr/share/man/man1/glidebox.1.gz \
         usr/share/doc/glidebox/copyright usr/share/doc/glidebox/changelog.gz; do
  [[ -f "$root/$f" ]] || fail "the package lacks /$f"
done
[[ -x "$root/usr/bin/glidebox" ]] || fail "/usr/bin/glidebox is not executable"

desktop=$root/usr/share/applications/glidebox.desktop
desktop-file-validate "$desktop"
grep -qx 'Exec=glidebox' "$desktop" || fail "the desktop entry does not start glidebox"
# The X11 class that the start-up tests below see on the installed program's window.
grep -qx 'StartupWMClass=Glidebox' "$desktop" || fail "the desktop entry names another window class"
# The id is the desktop entry's name and the Wayland app_id, not a reverse domain name: the project
# has no domain of its own to build one from.
appstreamcli validate --no-net --strict --override=cid-desktopapp-is-not-rdns=pedantic \
  "$root/usr/share/metainfo/glidebox.metainfo.xml"

GLIDEBOX_UNDER_TEST="$root/usr/bin/glidebox" "$e2e" \
  --gtest_filter='Glidebox.WindowAppears*:Glidebox.WindowCarries*'
GLIDEBOX_UNDER_TEST="$root/usr/bin/glidebox" "$scenarios" \
  --gtest_filter='Xvfb/Scenario.Runs/FirstFrame:Xvfb/Scenario.Runs/Close'

dpkg --purge glidebox
left=$(find "$root" -mindepth 1)
[[ -z "$left" ]] || fail "purging leaves $left"
! compgen -G "$admin/info/glidebox.*" >/dev/null || fail "purging leaves dpkg's records of glidebox"
! dpkg-query --admindir="$admin" -W glidebox >/dev/null 2>&1 || fail "dpkg still knows glidebox"
