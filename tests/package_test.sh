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
dpkg-deb --field "$deb" Depends | grep -q 'libc6 (' || fail "no library dependencies"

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
icons=usr/share/icons/hicolor
for f in usr/bin/glidebox usr/share/applications/glidebox.desktop usr/share/metainfo/glidebox.metainfo.xml \
         $icons/scalable/apps/glidebox.svg usr/share/man/man1/glidebox.1.gz \
         usr/share/doc/glidebox/copyright usr/share/doc/glidebox/changelog.gz; do
  [[ -f "$root/$f" ]] || fail "the package lacks /$f"
done
# The icon at each size of the theme, each picture of its size.
for size in 16 24 32 48 64 128 256; do
  icon=$root/$icons/${size}x$size/apps/glidebox.png
  [[ -f $icon ]] || fail "the package lacks /$icons/${size}x$size/apps/glidebox.png"
  file -b "$icon" | grep -q "^PNG image data, $size x $size," || fail "$icon is $(file -b "$icon")"
done
[[ -x "$root/usr/bin/glidebox" ]] || fail "/usr/bin/glidebox is not executable"

# The manual page reads without a warning, and names each option the installed program's --help
# names, and each exit code.
manual=$root/usr/share/man/man1/glidebox.1.gz
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "the manual page has warnings: $warnings"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$manual" 2>/dev/null)
options=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/glidebox" --help | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
[[ -n $options ]] || fail "the installed program's --help names no option"
for o in $options; do
  grep -qF -- "$o" <<<"$page" || fail "the manual page does not name $o"
done
for word in WAYLAND_DISPLAY DISPLAY XDG_CACHE_HOME Xft.dpi "env -u WAYLAND_DISPLAY"; do
  grep -qF -- "$word" <<<"$page" || fail "the manual page does not tell of $word"
done
[[ $(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$page" | grep -cE '^ +[012] ') -eq 3 ]] ||
  fail "the manual page does not give the exit codes 0, 1 and 2"

desktop=$root/usr/share/applications/glidebox.desktop
desktop-file-validate "$desktop"
grep -qx 'Exec=glidebox' "$desktop" || fail "the desktop entry does not start glidebox"
# The X11 class that the start-up tests below see on the installed program's window.
grep -qx 'StartupWMClass=Glidebox' "$desktop" || fail "the desktop entry names another window class"
# The id is the desktop entry's name and the Wayland app_id, not a reverse domain name: the project
# has no domain of its own to build one from.
appstreamcli validate --no-net --strict --override=cid-desktopapp-is-not-rdns=pedantic \
  "$root/usr/share/metainfo/glidebox.metainfo.xml"

# A software centre's catalogue takes it: the compose step finds its icon (at 64 pixels or more)
# and raises nothing but the id's hint above. Its catalogue holds the icon at 64 and 128 pixels.
report=$(appstreamcli compose --no-net --no-color --print-report=full --prefix=/usr \
  --origin=glidebox --result-root="$work/catalog" --hints-dir="$work/hints" "$root" 2>&1) ||
  fail "the catalogue's compose step failed:
$report"
hints=$(sed 's/\x1b\[[0-9;]*m//g' <<<"$report" | grep -oE '^ +[EWI]: [a-z0-9-]+' | tr -s ' ' | sort -u || true)
[[ $hints == " W: asv-cid-desktopapp-is-not-rdns" ]] || fail "the compose step raised:
$report"
catalogue=$(zcat "$work/catalog/usr/share/swcatalog/xml/glidebox.xml.gz")
for size in 64 128; do
  grep -q "<icon type=\"cached\" width=\"$size\" height=\"$size\">glidebox.png</icon>" <<<"$catalogue" ||
    fail "the catalogue has no $size-pixel icon"
  [[ -f $work/catalog/usr/share/swcatalog/icons/glidebox/${size}x$size/glidebox.png ]] ||
    fail "the compose step stored no $size-pixel icon"
done

GLIDEBOX_UNDER_TEST="$root/usr/bin/glidebox" "$e2e" \
  --gtest_filter='Glidebox.WindowAppears*:Glidebox.WindowCarries*'
GLIDEBOX_UNDER_TEST="$root/usr/bin/glidebox" "$scenarios" \
  --gtest_filter='*/Xvfb_FirstFrame:*/Xvfb_Close'

# The README's lines for installing without the package: stripped, under a prefix, and removed
# again by the install's manifest.
prefix=$work/prefix
cmake --install "$build" --strip --prefix "$prefix" >/dev/null
[[ $(file -b "$prefix/bin/glidebox") == *", stripped" ]] || fail "cmake --install --strip leaves the program unstripped"
xargs -d '\n' rm -f <"$build/install_manifest.txt"
left=$(find "$prefix" -type f)
[[ -z $left ]] || fail "removing by the install manifest leaves $left"

dpkg --purge glidebox
left=$(find "$root" -mindepth 1)
[[ -z "$left" ]] || fail "purging leaves $left"
! compgen -G "$admin/info/glidebox.*" >/dev/null || fail "purging leaves dpkg's records of glidebox"
! dpkg-query --admindir="$admin" -W glidebox >/dev/null 2>&1 || fail "dpkg still knows glidebox"
