#!/usr/bin/env bash
# Start-up figures of the shell, on a virtual display with a window manager, inside a network
# namespace of its own: start to first frame (warm start, median of 5), resident memory after start as
# a ratio to a minimal Qt Quick Material window measured in the same run, and idle CPU over 30 s.
# Usage: bench/shell_startup.sh [build dir]   (goals: < 400 ms, <= 1.3x, < 1 % of one core)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

source "$root/bench/lib/isolate.sh"
bench_isolate -- "$0" "$build"

work="$(mktemp -d /tmp/calvane-bench.XXXXXX)"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
source "$root/tests/e2e/lib/desktop.sh"
cleanup() { e2e_kill_tracked; rm -rf "$work"; }
trap cleanup EXIT

e2e_start_display "$work" 1280x800

now_ms() { date +%s%3N; }
log_ms() {  # the local time of a log line -> epoch ms
  local stamp
  stamp="$(grep -m1 -- "$2" "$1" | cut -c1-23)"
  date -d "$stamp" +%s%3N
}
rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

run_app() {  # -> sets APP_PID, FIRST_MS (start to first frame)
  local log="$work/app.log" start
  start=$(now_ms)
  "$build/calvane" >"$log" 2>&1 &
  APP_PID=$!
  for _ in $(seq 200); do grep -q "First frame shown" "$log" && break; sleep 0.05; done
  grep -q "First frame shown" "$log" || { echo "no first frame"; cat "$log"; exit 1; }
  FIRST_MS=$(( $(log_ms "$log" "First frame shown") - start ))
}
stop_app() { kill -TERM "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; }

# The first start makes the identity (key generation) and is not counted.
run_app; sleep 1; stop_app
times=()
for _ in 1 2 3 4 5; do run_app; times+=("$FIRST_MS"); sleep 0.5; stop_app; done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)

run_app
sleep 3
app_rss=$(rss_kib "$APP_PID")
t0=$(cpu_ticks "$APP_PID"); sleep 30; t1=$(cpu_ticks "$APP_PID")
stop_app
hz=$(getconf CLK_TCK)
idle_cpu=$(awk -v d=$((t1 - t0)) -v hz="$hz" 'BEGIN { printf "%.2f", 100 * d / hz / 30 }')

# The yardstick is built here, against Qt Quick alone, so it loads nothing the application does not.
g++ -std=c++20 -O2 -fPIC "$root/bench/baseline/MinimalQuickWindow.cpp" -o "$work/minimal" \
  $(pkg-config --cflags --libs Qt6Quick Qt6QuickControls2)
# The yardstick's own start to first frame (same display, same moment), for scale.
min_times=()
for _ in 1 2 3; do
  start=$(now_ms)
  "$work/minimal" >"$work/minimal.log" 2>&1 &
  min_pid=$!
  until grep -q shown "$work/minimal.log"; do sleep 0.005; done
  min_times+=($(( $(now_ms) - start )))
  kill "$min_pid"; wait "$min_pid" 2>/dev/null || true
done
min_median=$(printf '%s\n' "${min_times[@]}" | sort -n | sed -n 2p)
"$work/minimal" >"$work/minimal.log" 2>&1 &
min_pid=$!
e2e_track "$min_pid"
for _ in $(seq 100); do grep -q shown "$work/minimal.log" && break; sleep 0.05; done
sleep 3
min_rss=$(rss_kib "$min_pid")
kill "$min_pid"

ratio=$(awk -v a="$app_rss" -v b="$min_rss" 'BEGIN { printf "%.2f", a / b }')
echo "start to first frame (warm, median of 5): ${median} ms   [runs: ${times[*]}]"
echo "  the minimal Qt Quick Material window on the same display: ${min_median} ms   [runs: ${min_times[*]}]"
echo "resident memory after start: $((app_rss / 1024)) MiB; minimal Qt Quick Material window: $((min_rss / 1024)) MiB; ratio ${ratio}x"
echo "idle CPU over 30 s: ${idle_cpu} % of one core"
