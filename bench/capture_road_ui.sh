#!/usr/bin/env bash
# The capture road as a user times it: from the click on B's card on A's capture page to the picture
# on screen in A's viewer, with two real windows on two hosts (network namespaces joined by a veth
# pair) and B on a 1920x1080 display (or the sizes given, one run each, all printed by one command). The click time is stamped just before the button goes down, the end is
# A's "Picture shown" log line (the viewer's image decoded). Pairs once through the windows, then captures N times
# (closing the viewer in between) and prints every value, the median, and where the time goes:
# click to request sent (A), request to the capture job's start (B), grab and encode (B), offer (the
# encoded file to the pre-upload request, B), transfer (pre-upload and the upload into A's folder),
# write (move and record on A), open (the record to the viewer's route) and show (the viewer's route to
# its decoded picture). B's log adds the longest wait of its event loop while it served each capture
# (goal <= 16 ms). Then the encoder and decoder bench (ScreenshotPngBench) on a picture A received: the
# encode against QImageWriter at the same zlib level, their sizes (goal: ratio <= 1.3) and the decodes.
# Usage: bench/capture_road_ui.sh [build dir] [captures, default 10] [B's display sizes, default 1920x1080]
#   e.g. bench/capture_road_ui.sh build 10 "1920x1080 3840x2160"
# CALVANE_ROAD_LOGS=<folder> keeps both applications' logs there; CALVANE_ROAD_ROAD_ONLY=1 leaves out the
# encoder and decoder bench.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-10}"
sizes="${3:-1920x1080}"

if [ "$sizes" != "${sizes%% *}" ]; then
  for size in $sizes; do
    echo "== B at $size"
    "$0" "$build" "$count" "$size"
  done
  exit 0
fi
road_b_size="$sizes"

source "$root/bench/lib/isolate.sh"
bench_isolate --mount -- "$0" "$build" "$count" "$road_b_size"

lib="$root/tests/e2e/lib"
source "$lib/desktop.sh"
e2e_require_isolated
work="$(mktemp -d /tmp/calvane-bench-road.XXXXXX)"
source "$lib/peers.sh"
source "$lib/apps.sh"
source "$lib/road.sh"
cleanup() {
  app_stop a
  app_stop b
  if [ -n "${CALVANE_ROAD_LOGS:-}" ]; then
    mkdir -p "$CALVANE_ROAD_LOGS"
    cp "$work/app-a.log" "$CALVANE_ROAD_LOGS/a-$road_b_size.log"
    cp "$work/app-b.log" "$CALVANE_ROAD_LOGS/b-$road_b_size.log"
  fi
  peers_teardown
  e2e_kill_tracked
  rm -rf "$work"
}
trap cleanup EXIT
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

road_start calvt
road_pair
road_open_capture_page

: >"$work/clicks"
for i in $(seq "$count"); do
  app_mark a
  # One xdotool run points at the card, waits, stamps the click and clicks at once: the time it takes
  # to start and reach the display (about 10 ms) is not the application's.
  # shellcheck disable=SC2016,SC2046
  app_xdo a mousemove --window "${app_wid[a]}" $(road_b_card) sleep 0.2 \
    exec --sync --args 4 sh -c 'date +%s.%N >>"$0"' "$work/clicks" click 1
  app_await a 'Picture shown: ' 30 >/dev/null
  app_mark a
  app_key a Escape
  app_await a 'Route closed: ImageViewer\.qml' 5 >/dev/null
  # B's side of the transfer ends after A has the file; let it finish before the next request.
  sleep 0.8
done
frame="$(ls -t "$gallery_a"/*.png | head -n1)"
cp "$frame" "$work/frame.png"

PYTHONPATH="$root/bench/lib" python3 - "$work/clicks" "$work/app-a.log" "$work/app-b.log" "$road_b_size" <<'EOF'
import re, statistics, sys
from calvane_log import events

def first_after(evs, t0, pattern):
    for t, _, msg in evs:
        if t >= t0 - 1 and re.search(pattern, msg):
            return t, msg
    sys.exit('no "%s" after %.0f' % (pattern, t0))

clicks = [float(x) * 1000 for x in open(sys.argv[1]).read().split()]
a, b = events(sys.argv[2]), events(sys.argv[3])
rows = []
for i, click in enumerate(clicks):
    sent, _ = first_after(a, click, r'^\[TCP\] Sending /CAPTURE:SCREEN ')
    captured, text = first_after(b, sent, r'^Captured monitor \d+ \(%s\): grab \d+ ms, encode \d+ ms' % sys.argv[4])
    grab, encode = map(int, re.search(r'grab (\d+) ms, encode (\d+) ms', text).groups())
    offered, _ = first_after(b, captured, r'^\[TCP\] Sending /PRE-UPLOAD ')
    stored, text = first_after(a, offered, r'^Upload of .*: \d+ bytes streamed to disk in \d+ ms, moved and recorded in \d+ ms')
    moved = int(re.search(r'recorded in (\d+) ms', text).group(1))
    opened, _ = first_after(a, stored, r'^Route opened: ImageViewer\.qml')
    shown, _ = first_after(a, opened, r'^Picture shown: ')
    # An older build does not log it: -1.
    served = [m for t, _, m in b if t >= captured and re.search(r'^Capture .* served: the event loop waited', m)]
    blocked = int(re.search(r'at most (\d+) ms', served[0]).group(1)) if served else -1
    started = captured - grab - encode
    rows.append(dict(total=shown - click, click=sent - click, request=started - sent, grab=grab, encode=encode,
                     offer=offered - captured, transfer=stored - moved - offered, write=moved,
                     open=opened - stored, show=shown - opened, blocked=blocked))
    r = rows[-1]
    print('capture %2d: %5.0f ms = click %3.0f + request %3.0f + grab %3d + encode %3d + offer %3.0f + '
          'transfer %3.0f + write %3d + open %3.0f + show %3.0f; B blocked %3d ms' %
          (i + 1, r['total'], r['click'], r['request'], grab, encode, r['offer'], r['transfer'], moved, r['open'],
           r['show'], blocked))
med = {k: statistics.median(r[k] for r in rows) for k in rows[0]}
print('values (ms): ' + ' '.join('%.0f' % r['total'] for r in rows))
if len(rows) > 1:
    # The first capture after the start is the one a user tries first: against the later ones' median.
    later = statistics.median(r['total'] for r in rows[1:])
    print('B at %s: first capture after the start %.0f ms, median of the %d later ones %.0f ms: %.2fx (goal <= 1.5x)' %
          (sys.argv[4], rows[0]['total'], len(rows) - 1, later, rows[0]['total'] / later))
print('B at %s: median of %d, click on Capture to the picture in the viewer: %.0f ms' % (sys.argv[4], len(rows), med['total']))
print('median split (ms): click %.0f, request %.0f, grab %.0f, encode %.0f, offer %.0f, transfer %.0f, write %.0f, '
      'open %.0f, show %.0f' % (med['click'], med['request'], med['grab'], med['encode'], med['offer'], med['transfer'],
                                med['write'], med['open'], med['show']))
print('B\'s event loop, longest wait while serving a capture: median %.0f ms, worst %d ms (goal <= 16)' %
      (med['blocked'], max(r['blocked'] for r in rows)))
EOF
if [ -x "$build/bench/ScreenshotPngBench" ] && [ -z "${CALVANE_ROAD_ROAD_ONLY:-}" ]; then
  echo "# encoder and decoder on the last picture A received"
  CALVANE_BENCH_FRAME="$work/frame.png" QT_QPA_PLATFORM=offscreen "$build/bench/ScreenshotPngBench" \
    --benchmark_repetitions=10 --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 2>&1 |
    grep -E 'median|ratio'
fi
