#!/usr/bin/env bash
# scripts/deps.sh run by a user who is not root and has no sudo, against dpkg databases made from
# the system's: each row's set, the package or architecture taken out of the database, the exit
# code and what its one line on standard error says (nothing when all is there).
#   deps_test.sh SOURCE
set -euo pipefail
deps=$(realpath "$1")/scripts/deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
admin=${DPKG_ADMINDIR:-/var/lib/dpkg}
dpkg-query -W -f='${Status}' libxkbcommon-dev 2>/dev/null | grep -q 'install ok installed' ||
  fail "the test needs the run set installed (scripts/deps.sh run)"

# A PATH of everything the system has but sudo.
mkdir "$work/bin"
for f in /usr/local/bin/* /usr/bin/* /usr/sbin/* /bin/* /sbin/*; do
  name=${f##*/}
  [[ $name != sudo && -x $f && ! -e $work/bin/$name ]] && ln -s "$f" "$work/bin/$name"
done
# Run as nobody when the test runs as root; otherwise the test's user is unprivileged already.
as_user=() home=$HOME
if [[ $(id -u) -eq 0 ]]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  home=/nonexistent
fi

# set|taken out: a package, arch:NAME (and its packages), or -|exit code|parts of the line, by ;
rows=(
  "run|-|0|"
  "run|libxkbcommon-dev|1|would install libxkbcommon-dev (1 package with what it needs, ;MB to download, ;MB more installed), which needs root or sudo;run 'scripts/deps.sh run' as root"
  "test|arch:i386|1|would install wine32:i386 and the i386 architecture, which needs root or sudo"
)
for row in "${rows[@]}"; do
  IFS='|' read -r set out code fragments <<<"$row"
  db=$work/db-$set-${out//:/-}
  mkdir -p "$db/updates"
  cp "$admin/arch" "$db/arch" 2>/dev/null || touch "$db/arch"
  cp "$admin/status" "$db/status"
  case $out in
    -) ;;
    arch:*) # and its packages, as on a machine that never had it
      grep -vx "${out#arch:}" "$admin/arch" >"$db/arch" || true
      awk -v RS= -v ORS='\n\n' -v a="${out#arch:}" '$0 !~ "\nArchitecture: " a "\n"' "$admin/status" >"$db/status" ;;
    *) awk -v RS= -v ORS='\n\n' -v p="$out" '$0 !~ "^Package: " p "\n"' "$admin/status" >"$db/status" ;;
  esac
  chmod -R a+rX "$db"
  status=0
  env PATH="$work/bin" HOME="$home" DPKG_ADMINDIR="$db" "${as_user[@]}" bash "$deps" "$set" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  [[ $status -eq $code ]] || fail "deps.sh $set without $out: exit code $status, not $code: $(cat "$work/err")"
  [[ ! -s $work/out ]] || fail "deps.sh $set without $out wrote on standard output: $(cat "$work/out")"
  if [[ -z $fragments ]]; then
    [[ ! -s $work/err ]] || fail "deps.sh $set said: $(cat "$work/err")"
  else
    [[ $(wc -l <"$work/err") -eq 1 ]] || fail "deps.sh $set without $out said more than one line: $(cat "$work/err")"
    IFS=';' read -ra parts <<<"$fragments"
    for part in "${parts[@]}"; do
      grep -qF -- "$part" "$work/err" || fail "deps.sh $set without $out said '$(cat "$work/err")', not '$part'"
    done
  fi
  echo "ok: deps.sh $set without $out -> $code${fragments:+: $(cat "$work/err")}"
done
