#!/usr/bin/env bash
# A whole upload through the real server as the gallery grows: a paired peer sends a 1 KB picture (the
# pre-upload and the upload over HTTPS, as a capture's transfer does) to a headless installation whose
# gallery list already holds 0, 5,000 or 50,000 items, between two peer drivers on loopback inside a
# network namespace of its own. Each size gets a fresh receiver whose store is seeded before it starts,
# one upload to warm up and then the timed ones, from the sender's request to the receiver's last answer.
# Prints each size's median, its split (the receiver's streaming and its move and record), and the
# ratios 5,000/0 and 50,000/0 (goal: within 2).
# Usage: bench/upload_gallery_size.sh [build dir] [uploads for each size, default 15] [sizes, default "0 5000 50000"]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-15}"
sizes="${3:-0 5000 50000}"

source "$root/bench/lib/isolate.sh"
bench_isolate -- "$0" "$build" "$count" "$sizes"
source "$root/tests/e2e/lib/desktop.sh"
source "$root/tests/e2e/lib/peers.sh"
e2e_require_isolated
peers_begin bench-upload-gallery
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen DISPLAY=

# A real picture of about 1 KB: 18x18 pixels of noise, which deflate cannot shrink.
picture="$work/picture.png"
/usr/bin/python3 - "$picture" <<'EOF'
import os, struct, sys, zlib
w = h = 18
raw = b''.join(b'\0' + os.urandom(w * 3) for _ in range(h))
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + \
      chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
EOF
echo "picture: $(stat -c %s "$picture") bytes; $count timed uploads for each gallery size"

median() {
  printf '%s\n' "$@" | sort -n |
    awk '{a[NR]=$1} END {if (NR == 0) print 0; else if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'
}

# Sets $us to the sender's microseconds for one upload; fails the run on anything but a finished one.
upload_once() {
  local line
  peer_send a send "127.0.0.1:$b_port" "$picture"
  line="$(peer_await a '^(result|error) send' 30)"
  [[ "$line" == "result send status=SessionStatus.finished "* ]] || fail "upload failed: $line"
  us="$(sed -E 's/.* us=([0-9]+).*/\1/' <<<"$line")"
  # The receiver ends its session on the turn after the last answer; the next pre-upload waits for it.
  sleep 0.3
}

declare -A result=()
for items in $sizes; do
  rm -rf "$work/home-a" "$work/home-b" "$work/a.out" "$work/b.out" "$work/a.err" "$work/b.err"
  seeded=$(date +%s%N)
  peer_start b - "$work/home-b" --alias Receiver --port 47051 --seed-gallery "$items"
  seeded=$((($(date +%s%N) - seeded) / 1000000))
  peer_start a - "$work/home-a" --alias Sender --port 47052
  peer_send a pair "127.0.0.1:$b_port"
  peer_await a '^result pair paired' 30 >/dev/null
  upload_once  # warm-up: the first connection and the first file in the folder
  times=()
  for _ in $(seq "$count"); do
    upload_once
    times+=("$(awk -v us="$us" 'BEGIN { printf "%.2f", us / 1000 }')")
  done
  peer_send b gallery
  held="$(peer_await b '^result gallery count=' 60 | sed -E 's/.*count=([0-9]+).*/\1/')"
  [ "$held" -eq $((items + count + 1)) ] || fail "the receiver holds $held gallery items, not $((items + count + 1))"
  peer_stop a
  peer_stop b
  split="$(PYTHONPATH="$root/bench/lib" /usr/bin/python3 - "$work/b.err" "$count" <<'EOF'
import re, statistics, sys
from calvane_log import events
pattern = re.compile(r'^Upload of .*: \d+ bytes streamed to disk in (\d+) ms, moved and recorded in (\d+) ms')
rows = [tuple(map(int, m.groups())) for _, _, msg in events(sys.argv[1]) if (m := pattern.search(msg))]
rows = rows[-int(sys.argv[2]):]
if not rows:
    print('no split logged')
else:
    print('median streamed %.0f ms, moved and recorded %.0f ms; moved and recorded: %s ms' %
          (statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows),
           ' '.join(str(r[1]) for r in rows)))
EOF
)"
  result[$items]="$(median "${times[@]}")"
  echo "gallery of $items items (receiver started in $seeded ms): uploads ${times[*]} ms;" \
    "median ${result[$items]} ms (receiver: $split)"
done

first="${sizes%% *}"
for items in $sizes; do
  [ "$items" = "$first" ] && continue
  awk -v n="$items" -v f="$first" -v a="${result[$first]}" -v b="${result[$items]}" \
    'BEGIN { printf "median with %d items / with %d: %.2f (goal <= 2)\n", n, f, (a > 0 ? b / a : 0) }'
done
