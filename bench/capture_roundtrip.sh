#!/usr/bin/env bash
# The road of one capture between two headless installations (the peer driver) on loopback, inside a
# network namespace of its own, with the capturer on a virtual 1920x1080 display: from the requester
# sending its capture request to the picture recorded in its gallery. Prints each capture's split and
# the medians: request (until the capture job starts), grab, encode, transfer (pre-upload and the
# upload streamed into the requester's folder) and write (moving the file into place and recording it
# in the gallery list), and the whole road as a ratio to grab + encode alone (goal <= 1.5).
# Usage: bench/capture_roundtrip.sh [build dir] [captures, default 9]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-9}"

source "$root/bench/lib/isolate.sh"
bench_isolate -- "$0" "$build" "$count"
source "$root/tests/e2e/lib/desktop.sh"
source "$root/tests/e2e/lib/peers.sh"
e2e_require_isolated
peers_begin bench-capture
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

e2e_start_display "$work" 1920x1080 none
# Something to encode: a screen of text and colour rather than a flat black one.
(xsetroot -solid steelblue 2>/dev/null || true)
for i in 1 2 3; do
  xmessage -geometry 900x500+$((i * 200))+$((i * 120)) -fn fixed "$(seq -s ' ' 1 400)" >/dev/null 2>&1 &
  e2e_track $!
done
sleep 1

QT_QPA_PLATFORM=offscreen DISPLAY= peer_start a - "$work/home-a" --alias Alpha --port 47031
QT_QPA_PLATFORM=xcb peer_start b - "$work/home-b" --alias Bravo --port 47032
peer_send a pair 127.0.0.1:47032
peer_await a '^result pair paired' 30 >/dev/null

for i in $(seq "$count"); do
  peer_send a capture 127.0.0.1:47032
  peer_await a '^event gallery-added ' 60 >/dev/null
  peer_await b '^log \[TCP\] Uploading finished successfully' 30 >/dev/null
done
peer_stop a
peer_stop b

PYTHONPATH="$root/bench/lib" python3 - "$work/a.err" "$work/b.err" <<'EOF'
import re, statistics, sys
from calvane_log import events

def times(evs, pattern):
    return [(t, msg) for t, _, msg in evs if re.search(pattern, msg)]

a, b = events(sys.argv[1]), events(sys.argv[2])
requests = times(a, r'^\[TCP\] Sending /CAPTURE:SCREEN ')
captured = times(b, r'^Captured monitor 0 \(1920x1080\): grab \d+ ms, encode \d+ ms')
offers = times(b, r'^\[TCP\] Sending /PRE-UPLOAD ')
streamed = times(a, r'^Upload of .*: \d+ bytes streamed to disk in \d+ ms, moved and recorded in \d+ ms')
n = min(len(requests), len(captured), len(offers), len(streamed))
if n == 0:
    sys.exit('no complete capture in the logs')
rows = []
for i in range(n):
    t0 = requests[i][0]
    grab, encode = map(int, re.search(r'grab (\d+) ms, encode (\d+) ms', captured[i][1]).groups())
    moved = int(re.search(r'recorded in (\d+) ms', streamed[i][1]).group(1))
    end = streamed[i][0]
    started = captured[i][0] - grab - encode
    row = dict(total=end - t0, request=started - t0, grab=grab, encode=encode,
               transfer=end - moved - offers[i][0], write=moved)
    rows.append(row)
    print('capture %d: total %4.0f ms: request %3.0f + grab %3d + encode %3d + transfer %3.0f + write %3d' %
          (i + 1, row['total'], row['request'], grab, encode, row['transfer'], moved))
med = {k: statistics.median(r[k] for r in rows) for k in rows[0]}
print('median of %d: total %.0f ms; request %.0f, grab %.0f, encode %.0f, transfer %.0f, write %.0f ms' %
      (n, med['total'], med['request'], med['grab'], med['encode'], med['transfer'], med['write']))
alone = statistics.median(r['grab'] + r['encode'] for r in rows)
print('grab + encode alone: %.0f ms; whole road / (grab + encode): %.2f (goal <= 1.5)' % (alone, med['total'] / alone))
EOF
