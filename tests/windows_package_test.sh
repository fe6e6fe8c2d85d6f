#!/usr/bin/env bash
# The Windows packages the build makes (cmake --build BUILD --target package): the portable zip
# holds exactly the program; the installer, run silently in a fresh Wine prefix, installs for the
# current user alone (no elevation asked, nothing outside the user's profile and HKCU), with a
# Start-menu entry carrying the program's icon, its size in the list of apps, and an uninstaller
# that says it is one; the registered quiet uninstaller then takes away everything the installer
# put there.
set -euo pipefail
build=$1 source=$2 version=$3
name=glidebox-$version-win32
zip=$build/$name.zip installer=$build/$name.exe program=$build/glidebox.exe
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for f in "$zip" "$installer"; do
  [[ -f $f ]] || fail "$f is missing: 'cmake --build $build --target package' makes it"
  [[ $f -nt $program ]] || fail "$f is older than $program: package again"
done

work=$(realpath "$(mktemp -d /tmp/glidebox-wine-XXXXXX)")
prefix=$work/prefix
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all
# No crash helper or browser engines, and no menu entries on the host for what gets installed.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

# --- The zip: one folder holding the program, the very file the build made.
expected="$name/glidebox.exe"
listing=$(cmake -E tar tf "$zip")
[[ $listing == "$expected" ]] || fail "the zip holds
$listing
not
$expected"
(cd "$work" && cmake -E tar xf "$zip")
cmp "$work/$name/glidebox.exe" "$program" || fail "the zip's glidebox.exe is not the build's"
echo "zip: $listing"

# --- The installer asks for no elevation.
grep -qa 'level="asInvoker"' "$installer" || fail "the installer does not run as the invoking user"

# Runs a Windows command in the prefix; its output goes to a file (never a pipe Wine's helpers would
# hold), which `out` prints.
run() { wine "$@" >"$work/out" 2>>"$work/wine.log" </dev/null; }
out() { tr -d '\r' <"$work/out"; }
# Waits until every process of the prefix has ended and the registry is on disk.
settle() { wineserver -w; }
files() { (cd "$prefix" && find drive_c | sort); }
mentions() { cat "$prefix"/*.reg | grep -ci glidebox || true; }
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Glidebox'
value() {
  run reg query "$key" /v "$1" || fail "no $1 under $key"
  out | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

"$source/scripts/wine-prefix.sh" "$prefix"
settle
files >"$work/before"
[[ $(mentions) -eq 0 ]] || fail "the fresh prefix already mentions Glidebox"
run cmd /c echo '%LOCALAPPDATA%'
localAppData=$(out)
run cmd /c echo '%APPDATA%'
shortcut=$(realpath -m "$(winepath -u "$(out)\\Microsoft\\Windows\\Start Menu\\Programs\\Glidebox.lnk")")

# --- Silent install.
run "$installer" /S || fail "the silent install failed: $(cat "$work/wine.log")"
settle
[[ $(value DisplayName) == Glidebox ]] || fail "DisplayName is '$(value DisplayName)'"
[[ $(value DisplayVersion) == "$version" ]] || fail "DisplayVersion is '$(value DisplayVersion)'"
[[ $(value Publisher) == "Glidebox developers" ]] || fail "Publisher is '$(value Publisher)'"
location=$(value InstallLocation)
[[ $location == "$localAppData\\Programs\\Glidebox" ]] || fail "installed to $location"
[[ $(value DisplayIcon) == "$location\\glidebox.exe,0" ]] || fail "DisplayIcon is '$(value DisplayIcon)'"
quiet=$(value QuietUninstallString)
[[ $quiet == "\"$location\\Uninstall.exe\" /S" ]] || fail "QuietUninstallString is '$quiet'"
dir=$(realpath -m "$(winepath -u "$location")")
[[ $(ls "$dir" | LC_ALL=C sort | tr "\n" " ") == "Uninstall.exe glidebox.exe " ]] ||
  fail "the install folder holds: $(ls "$dir")"
# The size the list of apps shows: a DWORD of KB, the folder's.
run reg query "$key" /v EstimatedSize || fail "no EstimatedSize under $key"
[[ $(out) =~ EstimatedSize\ +REG_DWORD\ +0x([0-9a-fA-F]+) ]] || fail "EstimatedSize is not a DWORD: $(out)"
kb=$((16#${BASH_REMATCH[1]}))
bytes=$(($(stat -c %s "$dir/glidebox.exe") + $(stat -c %s "$dir/Uninstall.exe")))
((kb >= bytes / 1024 && kb <= (bytes + 1023) / 1024)) ||
  fail "EstimatedSize is $kb KB for a folder of $bytes bytes"
# Each program says what it is in its version resource, as Explorer shows it.
described() { # FILE: its FileDescription and ProductVersion
  run "$build/win32_version.exe" "$1" FileDescription ProductVersion ||
    fail "$1 has no version resource"
  out | tr '\n' ' '
}
[[ $(described "$(winepath -w "$installer")") == "FileDescription=Glidebox installer ProductVersion=$version " ]] ||
  fail "the installer describes itself as: $(described "$(winepath -w "$installer")")"
[[ $(described "$location\Uninstall.exe") == "FileDescription=Glidebox uninstaller ProductVersion=$version " ]] ||
  fail "the uninstaller describes itself as: $(described "$location\Uninstall.exe")"
echo "EstimatedSize: $kb KB; Uninstall.exe: Glidebox uninstaller $version"
cmp "$dir/glidebox.exe" "$program" || fail "the installed glidebox.exe is not the build's"
[[ -f $shortcut ]] || fail "no Start-menu entry at $shortcut"
# The shortcut starts the program and shows its icon: the link's flags have HasIconLocation, and
# the program's path is both its target and its icon.
flags=$(od -An -tu4 -j20 -N4 "$shortcut")
((flags & 0x40)) || fail "the Start-menu entry has no icon"
[[ $(tr -d '\0' <"$shortcut" | grep -aoF "$location\\glidebox.exe" | wc -l) -ge 2 ]] ||
  fail "the Start-menu entry does not point at the program and its icon"
grep -qi glidebox "$prefix/system.reg" && fail "the installer wrote to HKLM"
comm -13 "$work/before" <(files) | grep -vF -e "${dir#"$prefix/"}" -e "${shortcut#"$prefix/"}" |
  grep -vxF "$(dirname "${dir#"$prefix/"}")" && fail "the installer wrote outside its folder"
echo "installed: $location, Start-menu entry, $key"

# --- Silent uninstall, as the system's settings run it. The uninstaller works from a copy in the
# user's Temp folder, which the system deletes at the next restart (wineboot -r); the empty folder
# NSIS made for that copy stays in Temp, the system's to clear, and is the one thing allowed there.
run "${location}\\Uninstall.exe" /S || fail "the silent uninstall failed: $(cat "$work/wine.log")"
settle
run wineboot -r
settle
run reg query "$key" && fail "$key is left behind"
[[ $(mentions) -eq 0 ]] || fail "the registry still mentions Glidebox: $(grep -i glidebox "$prefix"/*.reg)"
left=$(comm -13 "$work/before" <(files) | while IFS= read -r f; do
  [[ $f =~ ^drive_c/users/[^/]+/Temp/~nsu[^/]*\.tmp$ && -z $(ls -A "$prefix/$f") ]] || echo "$f"
done)
[[ -z $left ]] || fail "left behind: $left"
gone=$(comm -23 "$work/before" <(files))
[[ -z $gone ]] || fail "the uninstaller took away: $gone"
echo "uninstalled: nothing left behind"
