#!/usr/bin/env bash
# Builds every fuzz target with clang-14 (AddressSanitizer and libFuzzer) into a build folder of its
# own and runs each on its seed corpus for a bounded time; any crash, leak or abort fails the run.
# Usage: fuzz/run.sh <fuzz build dir> [seconds per target, default 4]
# The test command runs it with the default; a longer run is the same command with more seconds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
seconds="${2:-4}"
mkdir -p "$out"
out="$(cd "$out" && pwd -P)"

if [ ! -f "$out/build.ninja" ]; then
  cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCALVANE_FUZZ=ON -DCALVANE_TESTS=OFF -DCALVANE_BENCH=OFF >"$out/configure.log" 2>&1 ||
    { cat "$out/configure.log"; exit 1; }
fi
targets=()
for src in "$root"/fuzz/*Fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
# Half the cores: the other tests run beside this build.
jobs=$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))
cmake --build "$out" --parallel "$jobs" --target "${targets[@]}" >"$out/build.log" 2>&1 ||
  { tail -n 60 "$out/build.log"; exit 1; }

scratch="$(mktemp -d /tmp/calvane-fuzz.XXXXXX)"
failed=0
# A failed run keeps its folder: the crash input and the log are what a fix starts from.
trap 'if [ "$failed" = 0 ]; then rm -rf "$scratch"; else echo "Crash inputs and logs kept in $scratch"; fi' EXIT
for target in "${targets[@]}"; do
  seeds="$root/fuzz/corpus/${target%Fuzz}"
  mkdir -p "$scratch/$target"
  # New inputs go to the scratch folder; the seed corpus in the tree is only read.
  args=("$scratch/$target")
  [ -d "$seeds" ] && args+=("$seeds")
  if (cd "$scratch" && "$out/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$scratch/$target-" "${args[@]}" >"$scratch/$target.log" 2>&1); then
    runs="$(grep -oE '#[0-9]+' "$scratch/$target.log" | tail -n1)"
    echo "ok - $target: ${runs:-#0} inputs in ${seconds}s"
  else
    echo "FAIL: $target"
    tail -n 40 "$scratch/$target.log"
    failed=1
  fi
done
exit $failed
