#!/usr/bin/env bash
# A paired peer's capture round trip (from sending the capture request to the picture in its gallery)
# between two headless installations on loopback, inside a network namespace of its own: first
# unloaded, then while strangers from 30 other loopback addresses keep trying to hold 300 idle TLS
# connections, 100 handshakes that never finish and 128 JSON bodies dripped a byte a second against
# each of the two servers, reopening whatever the servers close. Prints each capture, the medians and
# their ratio (goal: under 2), what the strangers held, and how many of the paired peer's captures
# failed (goal: none).
# Usage: bench/capture_under_load.sh [build dir] [captures each way, default 7]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-7}"

source "$root/bench/lib/isolate.sh"
bench_isolate -- "$0" "$build" "$count"
source "$root/tests/e2e/lib/desktop.sh"
source "$root/tests/e2e/lib/peers.sh"
e2e_require_isolated
peers_begin bench-capture-load
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

e2e_start_display "$work" 1280x720 none
QT_QPA_PLATFORM=offscreen DISPLAY= peer_start a - "$work/home-a" --alias Alpha --port 47041
QT_QPA_PLATFORM=xcb peer_start b - "$work/home-b" --alias Bravo --port 47042
peer_send a pair 127.0.0.1:47042
peer_await a '^result pair paired' 30 >/dev/null

failed=0
# Sets $ms to the milliseconds of one capture, or to "failed".
capture_once() {
  local start end seen deadline=$((SECONDS + 30))
  start=$(date +%s%N)
  peer_send a capture 127.0.0.1:47042
  ms=failed
  while [ $SECONDS -lt $deadline ]; do
    seen="$(tail -n +$((peer_mark[a] + 1)) "$work/a.out")"
    if grep -q '^event gallery-added ' <<<"$seen"; then
      end=$(date +%s%N)
      ms=$(((end - start) / 1000000))
      return
    fi
    sleep 0.02
  done
}

run_captures() {
  local label="$1" i
  times=()
  for i in $(seq "$count"); do
    capture_once
    if [ "$ms" = failed ]; then
      echo "$label capture $i: failed"
      failed=$((failed + 1))
    else
      echo "$label capture $i: $ms ms"
      times+=("$ms")
    fi
    # Within the capture rate limit (20 a minute per address).
    sleep 0.5
  done
}

median() {
  printf '%s\n' "$@" | sort -n |
    awk '{a[NR]=$1} END {if (NR == 0) print 0; else if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'
}

run_captures unloaded
unloaded="$(median "${times[@]}")"

# Debian's interpreter, the one scripts/setup installs; one process per server keeps each within the
# usual limit of open files.
loads=()
for port in 47041 47042; do
  /usr/bin/python3 "$root/bench/lib/hostile_lan.py" --port "$port" --addresses 30 \
    --idle 300 --handshakes 100 --drips 128 >"$work/load-$port.out" 2>"$work/load-$port.err" &
  loads+=($!)
  e2e_track $!
done
strangers() {
  kill -USR1 "${loads[@]}"
  sleep 1
  for port in 47041 47042; do echo "  at the server on $port: $(tail -n 1 "$work/load-$port.out")"; done
}
# The strangers need a while to open their hundreds of TLS connections.
sleep 15
echo "strangers' connections before the loaded captures:"
strangers
run_captures loaded
loaded="$(median "${times[@]}")"
echo "strangers' connections after them:"
strangers
kill "${loads[@]}" 2>/dev/null || true
wait "${loads[@]}" 2>/dev/null || true
peer_stop a
peer_stop b

echo "median unloaded: $unloaded ms; median loaded: $loaded ms"
awk -v u="$unloaded" -v l="$loaded" 'BEGIN { printf "loaded / unloaded: %.2f (goal < 2)\n", (u > 0 ? l / u : 0) }'
echo "captures of the paired peer that failed: $failed (goal 0)"
