#!/usr/bin/env bash
# The layers' include rules: platform code includes nothing of the core but vcl/Types.h and the
# seam, and only a backend's own folder includes a system's display or font headers.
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
exit $status
