#!/usr/bin/env bash
# Resident memory during a 256 MiB upload between two headless installations on loopback: the sender
# (our client, streaming the file from disk) and the receiver (our server, streaming it into the gallery
# folder) each stay within 64 MiB of their idle size. Prints the figures.
# Usage: upload_memory.sh <build dir>. Runs only inside a network namespace of its own.
set -euo pipefail

build="$(cd "$1" && pwd)"
here="$(dirname "$0")"
source "$here/lib/desktop.sh"
e2e_require_isolated

source "$here/lib/peers.sh"
peers_begin memory-e2e
unset DISPLAY

size=$((256 * 1024 * 1024))
budget_kib=$((64 * 1024))
# The receiving side takes pictures only; the content is never decoded on the way.
payload="$work/payload.png"
head -c "$size" /dev/urandom >"$payload"

QT_QPA_PLATFORM=offscreen peer_start a - "$work/home-a" --alias Alpha --port 47121
QT_QPA_PLATFORM=offscreen peer_start b - "$work/home-b" --alias Bravo --port 47122
peer_send a pair 127.0.0.1:47122
peer_await a '^result pair paired' 30 >/dev/null

kib() { sed -nE "s/.* $2=([0-9]+).*/\1/p" <<<"$1"; }
peer_send a rss
a_idle="$(kib "$(peer_await a '^result rss ')" kib)"
peer_send b rss
b_idle="$(kib "$(peer_await b '^result rss ')" kib)"
peer_send a reset-peak-rss
peer_await a '^result reset-peak-rss ok' >/dev/null || fail "the peak resident size cannot be reset here"
peer_send b reset-peak-rss
peer_await b '^result reset-peak-rss ok' >/dev/null

peer_send a send 127.0.0.1:47122 "$payload"
line="$(peer_await a '^(result|error) send ' 240)"
[[ "$line" == *"status=SessionStatus.finished "* ]] || fail "upload failed: $line"
ms="$(sed -nE 's/.* ms=([0-9]+).*/\1/p' <<<"$line")"
cmp -s "$payload" "$b_gallery/payload.png" || { ls -la "$b_gallery" >&2; tail -n 20 "$work/b.out" >&2; fail "the received file differs from the sent one"; }

peer_send a rss
a_peak="$(kib "$(peer_await a '^result rss ')" peak-kib)"
peer_send b rss
b_peak="$(kib "$(peer_await b '^result rss ')" peak-kib)"
a_above=$((a_peak - a_idle))
b_above=$((b_peak - b_idle))
echo "256 MiB in $ms ms; resident above idle: sender $((a_above / 1024)) MiB (idle $((a_idle / 1024)) MiB)," \
  "receiver $((b_above / 1024)) MiB (idle $((b_idle / 1024)) MiB); budget 64 MiB"
[ "$a_above" -le "$budget_kib" ] || fail "the sender took $((a_above / 1024)) MiB above idle"
[ "$b_above" -le "$budget_kib" ] || fail "the receiver took $((b_above / 1024)) MiB above idle"
pass "256 MiB upload within 64 MiB of idle on both sides"
