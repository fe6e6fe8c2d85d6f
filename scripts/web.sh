#!/usr/bin/env bash
# Installs what the web build needs and builds the page into build-web/site/: index.html and the
# .js and .wasm it loads. Serve that folder with any static server:
#   python3 -m http.server -d build-web/site
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh web
# Debian's emscripten runs its JavaScript tools on node, which finds Debian's node modules there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# emcmake names the command it runs on standard error: only real errors go there.
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DGLIDEBOX_TESTS=OFF \
  -DGLIDEBOX_BENCH=OFF >/dev/null 2> >(grep -v '^configure: ' >&2 || true)
cmake --build build-web -j "${GLIDEBOX_JOBS:-6}"
