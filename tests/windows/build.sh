#!/usr/bin/env bash
# Builds the Windows layer's tests with mingw into a folder of its own and makes the wine prefix that
# every test starts from a copy of. Runs as the setup step of the Win32 tests, inside the test
# command's network namespace (wineboot starts wine's services).
# Usage: tests/windows/build.sh <folder>
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$1"
mkdir -p "$out"
out="$(cd "$out" && pwd -P)"

if [ ! -f "$out/build.ninja" ]; then
  cmake -S "$root/tests/windows" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_TOOLCHAIN_FILE="$root/tests/windows/mingw-toolchain.cmake" >"$out/configure.log" 2>&1 ||
    { cat "$out/configure.log"; rm -f "$out/build.ninja"; exit 1; }
fi
# Half the cores: the other tests run beside this build.
jobs=$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))
cmake --build "$out" --parallel "$jobs" >"$out/build.log" 2>&1 || { tail -n 60 "$out/build.log"; exit 1; }
echo "built $(ls "$out"/*.exe | xargs -n1 basename | tr '\n' ' ')"

# The template prefix: made once per wine version and version of this script; a half-made one (no
# stamp) is made again.
template="$out/prefix-template"
stamp="$template/.calvane-made-by"
version="$(WINEDEBUG=-all wine --version) $(sha1sum <"$0" | cut -c1-12)"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$version" ]; then
  rm -rf "$template"
  mkdir -p "$template"
  start=$(date +%s)
  # No display: the template needs none, and wineboot must not wait for one. No Mono or Gecko
  # prompts, and nothing written into the user's home (menu entries, file types).
  home="$(mktemp -d /tmp/calvane-wineboot.XXXXXX)"
  env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    WINEPREFIX="$template" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" \
    wineboot --init >"$out/wineboot.log" 2>&1 || { cat "$out/wineboot.log"; rm -rf "$home"; exit 1; }
  WINEPREFIX="$template" wineserver --wait
  rm -rf "$home"
  echo "$version" >"$stamp"
  echo "made the template prefix in $(( $(date +%s) - start )) s ($version)"
else
  echo "template prefix of $version already made"
fi
