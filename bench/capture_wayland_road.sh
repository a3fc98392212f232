#!/usr/bin/env bash
# The road of a capture through the desktop portal beside the X11 road, at 1280x720 in the same run: one
# requester (the peer driver, offscreen) and two capturers on loopback inside a network namespace of
# its own, one on a headless Wayland desktop (tests/e2e/lib/wayland.sh, with two windows of colour) and
# one on a virtual X display of the same size (with the same two windows). For each road, per capture
# and as medians: on the capturer, request to picture (the portal's answer and the reading of its file,
# or the X11 grab) and the encode; and the whole road, from the requester sending its request to the
# picture recorded in its gallery.
# Usage: bench/capture_wayland_road.sh [build dir] [captures per road, default 9]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-9}"

source "$root/bench/lib/isolate.sh"
bench_isolate -- "$0" "$build" "$count"
source "$root/tests/e2e/lib/desktop.sh"
source "$root/tests/e2e/lib/peers.sh"
source "$root/tests/e2e/lib/wayland.sh"
e2e_require_isolated
missing="$(wayland_missing)"
[ -z "$missing" ] || { echo "$missing is not installed (scripts/setup installs it)" >&2; exit 1; }

work="$(mktemp -d /var/tmp/calvane-bench-wayland.XXXXXX)"
cleanup() {
  local status=$?
  peers_teardown
  wayland_stop
  e2e_kill_tracked
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY XDG_SESSION_TYPE

cp "$build/tests/e2e/calvane_colour_window" "$work/colour-window"
# The desktop's user, behind its private /tmp, runs a copy of the driver from the work folder.
cp "$build/calvane_peer_driver" "$work/calvane_peer_driver"
wayland_start - \
  "exec env QT_QPA_PLATFORM=wayland $work/colour-window red blue" \
  "exec env QT_QPA_PLATFORM=xcb $work/colour-window green yellow"
e2e_start_display "$work" 1280x720 none
x_display="$DISPLAY"
unset DISPLAY
for colours in "red blue" "green yellow"; do
  # shellcheck disable=SC2086
  DISPLAY="$x_display" QT_QPA_PLATFORM=xcb "$work/colour-window" $colours >/dev/null 2>&1 &
  e2e_track $!
done
sleep 1

QT_QPA_PLATFORM=offscreen peer_start a - "$work/home-a" --alias Alpha --port 47131
peer_launcher=("$wayland_launcher")
export XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY="$wayland_display" DBUS_SESSION_BUS_ADDRESS="$wayland_bus"
peer_driver="$work/calvane_peer_driver"
QT_QPA_PLATFORM=wayland peer_start w - "$work/home-w" --alias Wayland --port 47132
unset peer_driver
unset XDG_SESSION_TYPE WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
peer_launcher=()
DISPLAY="$x_display" QT_QPA_PLATFORM=xcb peer_start x - "$work/home-x" --alias X11 --port 47133

for side in w x; do
  port=$([ $side = w ] && echo 47132 || echo 47133)
  peer_send a pair 127.0.0.1:$port
  peer_await a '^result pair paired' 30 >/dev/null
  # The first capture starts the portal (or opens the X connection): not measured, reported apart.
  for i in $(seq $((count + 1))); do
    peer_send a capture 127.0.0.1:$port
    peer_await a '^event gallery-added ' 60 >/dev/null
    peer_await $side '^log \[TCP\] Uploading finished successfully' 30 >/dev/null
  done
done
peer_stop a
peer_stop w
peer_stop x

PYTHONPATH="$root/bench/lib" python3 - "$work/a.err" "$work/w.err" "$work/x.err" "$count" <<'EOF'
import re, statistics, sys
from calvane_log import events

def times(evs, pattern):
    return [(t, msg) for t, _, msg in evs if re.search(pattern, msg)]

a, w, x, count = events(sys.argv[1]), events(sys.argv[2]), events(sys.argv[3]), int(sys.argv[4])
requests = times(a, r'^\[TCP\] Sending /CAPTURE:SCREEN ')
recorded = times(a, r'^Upload of .*: \d+ bytes streamed to disk in \d+ ms, moved and recorded in \d+ ms')
portal = [tuple(map(int, re.search(r'picture in (\d+) ms, read in (\d+) ms', m).groups()))
          for _, m in times(w, r'^Screenshot portal: picture in')]

def road(name, capturer, offset, extra=None):
    captured = times(capturer, r'^Captured monitor 0 \(1280x720\): grab \d+ ms, encode \d+ ms')
    rows = []
    for i in range(count + 1):
        grab, encode = map(int, re.search(r'grab (\d+) ms, encode (\d+) ms', captured[i][1]).groups())
        total = recorded[offset + i][0] - requests[offset + i][0]
        rows.append((grab, encode, total, extra[i] if extra else None))
    first, rows = rows[0], rows[1:]
    for n, (grab, encode, total, split) in enumerate(rows, 1):
        detail = ' (portal %d + read %d)' % split if split else ''
        print('%-7s capture %d: request to picture %4d ms%s, encode %3d ms, whole road %4.0f ms' %
              (name, n, grab, detail, encode, total))
    med = lambda k: statistics.median(r[k] for r in rows)
    print('%-7s median of %d: request to picture %.0f ms, encode %.0f ms, whole road %.0f ms '
          '(first capture: %d ms to the picture, %.0f ms whole road)' %
          (name, len(rows), med(0), med(1), med(2), first[0], first[2]))
    return med(0), med(2)

wp, wr = road('portal', w, 0, portal)
xp, xr = road('X11', x, count + 1)
print('portal / X11: request to picture %.2f, whole road %.2f' % (wp / max(xp, 1), wr / max(xr, 1)))
EOF
