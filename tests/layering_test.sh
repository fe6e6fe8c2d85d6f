#!/usr/bin/env bash
# The layers' include rules: platform code (the seam, what the layer and every backend share below
# it, and the backends) includes nothing of the core but vcl/Types.h, only a backend's own folder
# includes a system's display or font headers, and no unit of the layer depends on itself through
# others (a unit is a .h and its .cpp).
set -euo pipefail
cd "$1"
status=0
while IFS= read -r line; do
  echo "platform code includes the core: $line"
  status=1
done < <(grep -rnE '#include "vcl/' vcl/platform | grep -vE '#include "vcl/(Types\.h|platform/)')
system='#include <(X11/|windows\.h|windowsx\.h|fontconfig/|ft2build\.h|freetype/|wayland-|dbus/)'
while IFS= read -r line; do
  echo "a system header outside the platform folders: $line"
  status=1
done < <(grep -rnE "$system" vcl Glidebox.cpp UnitGlidebox.cpp UnitGlidebox.h | grep -v '^vcl/platform/[a-z0-9]*/')
# Each "unit includes unit" pair of the layer, for tsort, which names the units of any loop.
while IFS= read -r line; do
  echo "the layer's units include each other: $line"
  status=1
done < <(for f in vcl/*.h vcl/*.cpp; do
  unit=$(basename "${f%.*}")
  sed -nE 's|^#include "vcl/([A-Za-z0-9_]+)\.h".*|\1|p' "$f" | while read -r used; do
    [[ $used == "$unit" ]] || echo "$unit $used"
  done
done | tsort 2>&1 >/dev/null | sed -n 's/^tsort: //p' | grep -v 'input contains a loop' | paste -sd' ' | grep .)
exit $status
