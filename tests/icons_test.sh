#!/usr/bin/env bash
# The icons in res/ are what scripts/make_icon.py draws: a change of the design that was not drawn
# again (or a file edited by hand) shows here.
#   icons_test.sh SOURCE
set -euo pipefail
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$source/scripts/make_icon.py" "$work"
status=0
for f in MAINICON.ico icons/16.png icons/24.png icons/32.png icons/48.png icons/64.png \
         icons/128.png icons/256.png icons/glidebox.svg; do
  cmp -s "$work/$f" "$source/res/$f" || { echo "FAIL: res/$f is not what make_icon.py draws" >&2; status=1; }
done
extra=$(cd "$source/res" && find MAINICON.ico icons -type f | sort | comm -23 - <(cd "$work" && find . -type f | sed 's|^\./||' | sort))
[[ -z $extra ]] || { echo "FAIL: res/ holds icons make_icon.py does not draw: $extra" >&2; status=1; }
[[ $status -eq 0 ]] && echo "icons: res/ holds what make_icon.py draws"
exit $status
