#!/usr/bin/env bash
# A paired peer's upload into a real window as the gallery grows: the receiver is the application on a
# virtual display with its gallery tab shown and the capture preview on (the default), its gallery
# already holding 0, 5,000 or 50,000 pictures of the sender; the sender is a peer driver on a second
# host (network namespaces joined by a veth pair, inside a namespace of this script's own). Each size
# gets a fresh receiver, a pairing approved in its window, one upload to warm up and then the timed
# ones; after each the viewer that opened on the new picture is closed again.
# Prints for each size the median upload (the sender's pre-upload to the receiver's last answer), the
# receiver's "moved and recorded" time and the time from the recorded upload to the new picture shown in
# the viewer, and the ratios 50,000/0 (goal: the upload within 1.5).
# Usage: bench/upload_gallery_window.sh [build dir] [uploads for each size, default 15] [sizes, default "0 5000 50000"]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-15}"
sizes="${3:-0 5000 50000}"

source "$root/bench/lib/isolate.sh"
bench_isolate --mount -- "$0" "$build" "$count" "$sizes"
# X sockets of our own: Xvfb picks a display number that is free among the abstract sockets of this
# network namespace, which may be one another run's server holds in the shared /tmp/.X11-unix.
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix

lib="$root/tests/e2e/lib"
source "$lib/desktop.sh"
e2e_require_isolated
work="$(mktemp -d /tmp/calvane-bench-upload-window.XXXXXX)"
source "$lib/peers.sh"
source "$lib/apps.sh"
cleanup() {
  app_stop b
  peers_teardown
  e2e_kill_tracked
  [ -n "${CALVANE_BENCH_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

peers_make_hosts calvgw 10.78.0.1 10.78.0.2
e2e_start_display "$work" 1280x900 none
display_b="$DISPLAY"
unset DISPLAY
export QT_QPA_PLATFORM=offscreen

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

# The receiver's gallery journal: $1 items of the sender ($2), newest first once read back (the journal
# lists the oldest first). The pictures are not on disk: their cells show the broken-picture icon.
seed_gallery() {
  /usr/bin/python3 - "$1" "$2" "$3" <<'EOF'
import datetime, json, sys, uuid
count, fingerprint, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
newest = datetime.datetime.now(datetime.timezone.utc)
with open(path, 'w') as out:
    for i in reversed(range(count)):
        when = (newest - datetime.timedelta(seconds=i)).strftime('%Y-%m-%dT%H:%M:%S.000Z')
        item = {"id": uuid.uuid4().hex, "fileName": "Screenshot_seed_%d.png" % i, "timestamp": when,
                "fingerprint": fingerprint, "alias": "Sender", "whenDeleted": None, "version": 0}
        out.write(json.dumps({"put": item}, separators=(',', ':')) + '\n')
EOF
}

# Sets $us to the sender's microseconds for one upload, once the viewer shows the new picture and has
# closed again; fails the run on anything but a finished upload.
upload_once() {
  local line
  app_mark b
  peer_send a send "10.78.0.2:53317" "$picture"
  line="$(peer_await a '^(result|error) send' 30)"
  [[ "$line" == "result send status=SessionStatus.finished "* ]] || fail "upload failed: $line"
  us="$(sed -E 's/.* us=([0-9]+).*/\1/' <<<"$line")"
  app_await b 'Picture shown: ' 30 >/dev/null
  app_mark b
  app_key b Escape
  app_await b 'Route closed: ImageViewer\.qml' 10 >/dev/null
  # The receiver ends its session on the turn after the last answer; the next pre-upload waits for it.
  sleep 0.3
}

declare -A result=() shown=()
for items in $sizes; do
  app_stop b
  peer_stop a
  rm -rf "$work/home-a" "$work/home-b" "$work/a.out" "$work/a.err" "$work/app-b.log"
  peer_start a calvgwa "$work/home-a" --alias Sender --port 47052
  prefs_b="$work/home-b/.local/share/Calvane"
  mkdir -p "$prefs_b"
  seed_gallery "$items" "$a_fingerprint" "$prefs_b/gallery_items.jsonl"
  app_start b calvgwb "$display_b" 100 60 1000 780 '"alias": "Receiver", "port": 53317'
  app_mark b
  app_click b 110 96
  app_await b 'Home tab: HomeTab\.gallery' >/dev/null
  # The page has laid out its grid (the first build of a large gallery holds the event loop for a while).
  app_await b 'Gallery place: selectButton' 120 >/dev/null
  sleep 1
  app_mark b
  peer_send a pair "10.78.0.2:53317"
  app_await b 'Route opened: PairingRequestPage\.qml' 60 >/dev/null
  sleep 0.6
  # Approve is the page's green button.
  app_click_colour b 006E1C
  peer_await a '^result pair paired' 30 >/dev/null
  app_await b 'Route closed: PairingRequestPage\.qml' 10 >/dev/null
  sleep 0.5
  upload_once  # warm-up: the first connection, the first file in the folder, the viewer's first opening
  mark=$(wc -l <"$work/app-b.log")
  times=()
  for _ in $(seq "$count"); do
    upload_once
    times+=("$(awk -v us="$us" 'BEGIN { printf "%.2f", us / 1000 }')")
  done
  split="$(tail -n +$((mark + 1)) "$work/app-b.log" >"$work/timed-b.log"
    PYTHONPATH="$root/bench/lib" /usr/bin/python3 - "$work/timed-b.log" <<'EOF'
import re, statistics, sys
from calvane_log import events
evs = events(sys.argv[1])
stored = re.compile(r'^Upload of .*: \d+ bytes streamed to disk in \d+ ms, moved and recorded in (\d+) ms')
moved, show = [], []
for i, (t, _, msg) in enumerate(evs):
    m = stored.search(msg)
    if not m:
        continue
    moved.append(int(m.group(1)))
    after = [u for u, _, n in evs[i:] if n.startswith('Picture shown: ')]
    if after:
        show.append(after[0] - t)
if not moved or not show:
    print('0 0 no split logged')
else:
    print('%.0f %.0f moved and recorded %s ms; recorded to picture shown %s ms' % (
        statistics.median(moved), statistics.median(show), ' '.join(map(str, moved)),
        ' '.join('%.0f' % s for s in show)))
EOF
)"
  read -r moved_median show_median split_text <<<"$split"
  result[$items]="$(median "${times[@]}")"
  shown[$items]="$show_median"
  echo "gallery of $items items: uploads ${times[*]} ms; median ${result[$items]} ms;" \
    "receiver median: moved and recorded $moved_median ms, recorded to picture shown $show_median ms ($split_text)"
done

first="${sizes%% *}"
for items in $sizes; do
  [ "$items" = "$first" ] && continue
  awk -v n="$items" -v f="$first" -v a="${result[$first]}" -v b="${result[$items]}" -v c="${shown[$first]}" \
    -v d="${shown[$items]}" 'BEGIN {
      printf "upload median with %d items / with %d: %.2f (goal <= 1.5); recorded to picture shown: %.2f\n",
        n, f, (a > 0 ? b / a : 0), (c > 0 ? d / c : 0) }'
done
