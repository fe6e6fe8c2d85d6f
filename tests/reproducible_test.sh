#!/usr/bin/env bash
# The Debian package builds to the same bytes twice: the source as it stands (its last commit and
# what is changed in its checkout) cloned into two fresh trees at paths of different lengths, each
# configured, built (the program and its documents only) and packaged on its own.
#   reproducible_test.sh SOURCE
set -euo pipefail
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "reproducible: $*" >&2
  exit 1
}

# The checkout's changes as a commit of their own (none: the last commit), which a clone sharing
# the source's objects can check out.
git -C "$source" rev-parse --git-dir >/dev/null 2>&1 || fail "$source is not a git checkout"
rev=$(git -C "$source" stash create)
rev=${rev:-HEAD}
jobs=$(($(nproc) < 4 ? $(nproc) : 4))
build() {
  local tree=$1
  git clone -q --shared --no-checkout "$source" "$tree/src"
  git -C "$tree/src" checkout -q --detach "$rev"
  cmake -S "$tree/src" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release -DGLIDEBOX_TESTS=OFF \
    -DGLIDEBOX_BENCH=OFF >"$tree/log" 2>&1 || { cat "$tree/log" >&2; fail "configuring $tree"; }
  cmake --build "$tree/build" -j "$jobs" >>"$tree/log" 2>&1 || { cat "$tree/log" >&2; fail "building $tree"; }
  (cd "$tree" && env -u SOURCE_DATE_EPOCH cpack --config build/CPackConfig.cmake -B out) \
    >>"$tree/log" 2>&1 || { cat "$tree/log" >&2; fail "packaging $tree"; }
}
build "$work/a" &
first=$!
build "$work/a-tree-whose-path-is-longer/b"
wait $first

one=$(ls "$work"/a/out/*.deb) two=$(ls "$work"/a-tree-whose-path-is-longer/b/out/*.deb)
if ! cmp -s "$one" "$two"; then
  # What differs: the archive's members, then the files in them.
  for deb in "$one" "$two"; do
    mkdir -p "$deb.x"
    (cd "$deb.x" && ar x "$deb" && mkdir data control && tar -xf data.tar.* -C data &&
      tar -xf control.tar.* -C control && ar tv "$deb" >members &&
      tar -tvf data.tar.* --full-time >data.list && tar -tvf control.tar.* --full-time >control.list)
  done
  diff -r "$one.x" "$two.x" >&2 || true
  fail "two builds of one source make different packages"
fi
echo "reproducible: $(basename "$one") $(sha256sum <"$one" | cut -c1-16)... from both trees"
epoch=$(git -C "$work/a/src" log -1 --format=%ct)
[[ $(TZ=UTC0 ar tv "$one" | awk '{print $4, $5, $6, $7}' | sort -u) == \
   "$(TZ=UTC0 date -d "@$epoch" '+%b %e %H:%M %Y' | tr -s ' ')" ]] ||
  fail "the archive's members are not dated at the last commit ($(TZ=UTC0 ar tv "$one"))"
