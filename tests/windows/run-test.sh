#!/usr/bin/env bash
# Runs one test of the Windows layer under wine in a prefix of its own: an overlay on the template
# prefix (tests/windows/build.sh), so each test starts from the same untouched prefix and nothing it
# writes reaches another test. Where no mount namespace can be made, a full copy of the template
# serves instead (slower). Each test also gets a display of its own (Xvfb) for wine's desktop.
# Usage: run-test.sh <build folder> <executable> <test arguments...>
set -euo pipefail
out="$1"; shift
exe="$1"; shift
template="$out/prefix-template"
[ -f "$template/.calvane-made-by" ] || { echo "no template prefix in $out: run tests/windows/build.sh"; exit 1; }

scratch="$(mktemp -d /tmp/calvane-wine.XXXXXX)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
[ -s "$scratch/display" ] || { echo "Xvfb did not start"; cat "$scratch/xvfb.log"; exit 1; }
# No Mono or Gecko prompts, and no menu entries or file types written for the user: wine's home is the
# test's own.
mkdir -p "$scratch/home"
export DISPLAY=":$(head -n1 "$scratch/display")" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" \
  HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"

# Runs the test in the prefix given, then ends its wine server so nothing uses the prefix afterwards.
run_in_prefix() {
  local prefix="$1"; shift
  local rc=0
  WINEPREFIX="$prefix" wine "$@" || rc=$?
  WINEPREFIX="$prefix" wineserver --kill 2>/dev/null || true
  WINEPREFIX="$prefix" wineserver --wait 2>/dev/null || true
  return $rc
}

mkdir -p "$scratch/upper" "$scratch/work" "$scratch/prefix"
rc=0
if unshare --mount true 2>/dev/null; then
  export -f run_in_prefix
  unshare --mount bash -c '
    mount -t overlay overlay -o "lowerdir=$1,upperdir=$2/upper,workdir=$2/work" "$2/prefix" 2>/dev/null || { touch "$2/no-overlay"; exit 0; }
    prefix="$2/prefix"; shift 2
    run_in_prefix "$prefix" "$@"' overlay "$template" "$scratch" "$exe" "$@" || rc=$?
else
  touch "$scratch/no-overlay"
fi
if [ -e "$scratch/no-overlay" ]; then
  cp -a "$template/." "$scratch/prefix/"
  run_in_prefix "$scratch/prefix" "$exe" "$@" || rc=$?
fi
exit $rc
