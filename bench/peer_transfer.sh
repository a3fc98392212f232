#!/usr/bin/env bash
# Upload throughput and memory of one 256 MiB file between two headless installations (the peer driver)
# on loopback, inside a network namespace of its own: our client (SendService over PeerHttpClient) to
# our server (the upload route into the gallery folder), against a raw TLS transfer of the same file
# with openssl s_client to openssl s_server in the same run. Prints each run, the medians, the ratio
# (goal >= 0.5) and the resident memory each side takes above its idle size during the upload
# (goal <= 64 MiB on both sides).
# Usage: bench/peer_transfer.sh [build dir] [runs, default 3]
# With CALVANE_BENCH_PROFILE=<folder>, perf records both sides during each of our uploads (call graphs
# through DWARF) into <folder>/{sender,receiver}-<run>.data; read them with
# `perf report -i <file> --no-children`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-3}"

source "$root/bench/lib/isolate.sh"
bench_isolate -- "$0" "$build" "$runs"
source "$root/tests/e2e/lib/desktop.sh"
source "$root/tests/e2e/lib/peers.sh"
e2e_require_isolated
peers_begin bench-transfer
unset DISPLAY

size=$((256 * 1024 * 1024))
# The receiving side takes pictures only; the content is never decoded on the way.
payload="$work/payload.png"
head -c "$size" /dev/urandom >"$payload"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mibps() { awk -v b="$size" -v ms="$1" 'BEGIN { printf "%.1f", b / 1048576 / (ms / 1000) }'; }
kib() { sed -nE "s/.* $2=([0-9]+).*/\1/p" <<<"$1"; }

# Raw TLS: the same bytes through OpenSSL alone. -nocommands: the payload may hold s_client's command
# letters at a line start.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 1 \
  -subj /CN=bench >/dev/null 2>&1
raw_ms=()
for i in $(seq "$runs"); do
  # s_server ends a connection when its own input ends: that input stays open for the run, held by
  # this script on a fifo (a sleeping writer would outlive the script and keep its output open).
  rm -f "$work/raw.in"
  mkfifo "$work/raw.in"
  exec {raw_in}<>"$work/raw.in"
  openssl s_server -accept 127.0.0.1:47011 -cert "$work/cert.pem" -key "$work/key.pem" -naccept 1 -quiet \
    <"$work/raw.in" >"$work/raw.out" 2>"$work/raw.err" &
  server=$!
  e2e_track $server
  for _ in $(seq 100); do ss -ltn 2>/dev/null | grep -q ':47011 ' && break; sleep 0.05; done
  start=$(date +%s%N)
  openssl s_client -connect 127.0.0.1:47011 -quiet -no_ign_eof -nocommands <"$payload" >/dev/null 2>"$work/raw-client.err"
  wait $server || true
  end=$(date +%s%N)
  exec {raw_in}>&-
  [ "$(stat -c %s "$work/raw.out")" = "$size" ] || fail "openssl s_server received $(stat -c %s "$work/raw.out") bytes"
  raw_ms+=($(( (end - start) / 1000000 )))
  rm -f "$work/raw.out"
  echo "raw TLS run $i: ${raw_ms[-1]} ms ($(mibps "${raw_ms[-1]}") MiB/s)"
done

QT_QPA_PLATFORM=offscreen peer_start a - "$work/home-a" --alias Alpha --port 47021
QT_QPA_PLATFORM=offscreen peer_start b - "$work/home-b" --alias Bravo --port 47022
peer_send a pair 127.0.0.1:47022
peer_await a '^result pair paired' 30 >/dev/null

ours_ms=()
a_above=()
b_above=()
for i in $(seq "$runs"); do
  peer_send a rss
  a_idle="$(kib "$(peer_await a '^result rss ')" kib)"
  peer_send b rss
  b_idle="$(kib "$(peer_await b '^result rss ')" kib)"
  peer_send a reset-peak-rss
  peer_await a '^result reset-peak-rss ok' >/dev/null
  peer_send b reset-peak-rss
  peer_await b '^result reset-peak-rss ok' >/dev/null
  profilers=()
  if [ -n "${CALVANE_BENCH_PROFILE:-}" ]; then
    mkdir -p "$CALVANE_BENCH_PROFILE"
    for side in sender:$a_pid receiver:$b_pid; do
      perf record --call-graph dwarf,16384 -F 300 -o "$CALVANE_BENCH_PROFILE/${side%%:*}-$i.data" -p "${side#*:}" \
        >/dev/null 2>&1 &
      profilers+=($!)
    done
    sleep 0.5
  fi
  peer_send a send 127.0.0.1:47022 "$payload"
  line="$(peer_await a '^(result|error) send ' 300)"
  [[ "$line" == *"status=SessionStatus.finished "* ]] || fail "upload failed: $line"
  if [ ${#profilers[@]} -gt 0 ]; then
    kill -INT "${profilers[@]}"
    wait "${profilers[@]}" || true
  fi
  ours_ms+=("$(sed -nE 's/.* ms=([0-9]+).*/\1/p' <<<"$line")")
  peer_send a rss
  a_peak="$(kib "$(peer_await a '^result rss ')" peak-kib)"
  peer_send b rss
  b_peak="$(kib "$(peer_await b '^result rss ')" peak-kib)"
  a_above+=($(( (a_peak - a_idle) / 1024 )))
  b_above+=($(( (b_peak - b_idle) / 1024 )))
  echo "ours run $i: ${ours_ms[-1]} ms ($(mibps "${ours_ms[-1]}") MiB/s); resident above idle: sender ${a_above[-1]} MiB (idle $((a_idle / 1024)) MiB), receiver ${b_above[-1]} MiB (idle $((b_idle / 1024)) MiB)"
  find "$b_gallery" -maxdepth 1 -name 'payload*.png' -delete
done

raw_median="$(printf '%s\n' "${raw_ms[@]}" | median)"
ours_median="$(printf '%s\n' "${ours_ms[@]}" | median)"
a_max="$(printf '%s\n' "${a_above[@]}" | sort -n | tail -n1)"
b_max="$(printf '%s\n' "${b_above[@]}" | sort -n | tail -n1)"
echo "median: raw TLS ${raw_median} ms ($(mibps "$raw_median") MiB/s), ours ${ours_median} ms ($(mibps "$ours_median") MiB/s)"
awk -v r="$raw_median" -v o="$ours_median" 'BEGIN { printf "throughput ratio ours/raw: %.2f (goal >= 0.5)\n", r / o }'
echo "resident above idle, worst run: sender ${a_max} MiB, receiver ${b_max} MiB (goal <= 64 MiB)"
