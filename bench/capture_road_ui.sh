#!/usr/bin/env bash
# The capture road as a user times it: from the click on B's card on A's capture page to the picture
# on screen in A's viewer, with two real windows on two hosts (network namespaces joined by a veth
# pair) and B on a 1920x1080 display. The click time is the script's, the end is A's "Picture shown"
# log line (the viewer's image decoded). Pairs once through the windows, then captures N times
# (closing the viewer in between) and prints every value, the median, and where the time goes:
# click to request sent (A), request to the capture job's start (B), grab and encode (B), offer (the
# encoded file to the pre-upload request, B), transfer (pre-upload and the upload into A's folder),
# write (move and record on A), open (the record to the viewer's route) and show (the viewer's route to
# its decoded picture).
# Usage: bench/capture_road_ui.sh [build dir] [captures, default 10]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-10}"

source "$root/bench/lib/isolate.sh"
bench_isolate --mount -- "$0" "$build" "$count"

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
  # shellcheck disable=SC2046
  app_xdo a mousemove --window "${app_wid[a]}" $(road_b_card)
  sleep 0.2
  date +%s.%N >>"$work/clicks"
  app_xdo a click 1
  app_await a 'Picture shown: ' 30 >/dev/null
  app_mark a
  app_key a Escape
  app_await a 'Route closed: ImageViewer\.qml' 5 >/dev/null
  # B's side of the transfer ends after A has the file; let it finish before the next request.
  sleep 0.8
done

PYTHONPATH="$root/bench/lib" python3 - "$work/clicks" "$work/app-a.log" "$work/app-b.log" <<'EOF'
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
    captured, text = first_after(b, sent, r'^Captured monitor \d+ \(1920x1080\): grab \d+ ms, encode \d+ ms')
    grab, encode = map(int, re.search(r'grab (\d+) ms, encode (\d+) ms', text).groups())
    offered, _ = first_after(b, captured, r'^\[TCP\] Sending /PRE-UPLOAD ')
    stored, text = first_after(a, offered, r'^Upload of .*: \d+ bytes streamed to disk in \d+ ms, moved and recorded in \d+ ms')
    moved = int(re.search(r'recorded in (\d+) ms', text).group(1))
    opened, _ = first_after(a, stored, r'^Route opened: ImageViewer\.qml')
    shown, _ = first_after(a, opened, r'^Picture shown: ')
    started = captured - grab - encode
    rows.append(dict(total=shown - click, click=sent - click, request=started - sent, grab=grab, encode=encode,
                     offer=offered - captured, transfer=stored - moved - offered, write=moved,
                     open=opened - stored, show=shown - opened))
    r = rows[-1]
    print('capture %2d: %5.0f ms = click %3.0f + request %3.0f + grab %3d + encode %3d + offer %3.0f + '
          'transfer %3.0f + write %3d + open %3.0f + show %3.0f' % (i + 1, r['total'], r['click'], r['request'], grab,
                                                                 encode, r['offer'], r['transfer'], moved, r['open'],
                                                                 r['show']))
med = {k: statistics.median(r[k] for r in rows) for k in rows[0]}
print('values (ms): ' + ' '.join('%.0f' % r['total'] for r in rows))
print('median of %d, click on Capture to the picture in the viewer: %.0f ms' % (len(rows), med['total']))
print('median split (ms): click %.0f, request %.0f, grab %.0f, encode %.0f, offer %.0f, transfer %.0f, write %.0f, '
      'open %.0f, show %.0f' % (med['click'], med['request'], med['grab'], med['encode'], med['offer'], med['transfer'],
                                med['write'], med['open'], med['show']))
EOF
