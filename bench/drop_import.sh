#!/usr/bin/env bash
# A folder of 300 pictures (1920x1080 PNGs) dropped on the window from the drag helper, inside a network
# namespace of its own, onto the gallery tab of a gallery that already holds 2,000 pictures: the time from the drop to the
# "300 images added to Gallery" notice, and the interface thread's longest wait meanwhile, as the
# application's own probe (a 4 ms timer that notes how late each of its turns comes) logs it.
# Usage: bench/drop_import.sh [build dir] [pictures]
#   (goal: the event loop never waits more than 50 ms)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count=${2:-300}

source "$root/bench/lib/isolate.sh"
bench_isolate -- "$0" "$build" "$count"

work="$(mktemp -d /tmp/calvane-drop-bench.XXXXXX)"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS XDG_DATA_HOME
source "$root/tests/e2e/lib/desktop.sh"
cleanup() { e2e_kill_tracked; [ -n "${CALVANE_KEEP_WORK:-}" ] && echo "work kept in $work" || rm -rf "$work"; }
trap cleanup EXIT
e2e_start_display "$work" 1720x820 none

data="$HOME/.local/share/Calvane"
gallery="$data/Gallery"
drop="$work/drop"
mkdir -p "$gallery" "$drop"
convert -size 1920x1080 gradient:'#1e3c72-#2a5298' -fill '#f0f0f0' -draw 'rectangle 100,200 900,900' \
  -depth 8 "PNG24:$work/picture.png"
python3 - "$gallery" "$data/preferences.json" "$work/picture.png" "$drop" "$count" <<'PY'
import json, os, shutil, sys, uuid, datetime
gallery, prefs, picture, drop, count = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
now = datetime.datetime.now(datetime.timezone.utc)
items = []
for n in range(2000):
    name = "shot-%04d.png" % n
    os.link(picture, os.path.join(gallery, name))
    t = (now - datetime.timedelta(minutes=n)).strftime("%Y-%m-%dT%H:%M:%S.000Z")
    items.append(json.dumps({"id": uuid.uuid4().hex, "fileName": name, "timestamp": t, "fingerprint": None,
                             "alias": None, "whenDeleted": None, "version": 0}, separators=(",", ":")))
for n in range(count):
    shutil.copyfile(picture, os.path.join(drop, "dropped-%03d.png" % n))
json.dump({"version": 3, "welcome_completed": True,
           "window_dimensions": json.dumps({"x": 0, "y": 0, "width": 1280, "height": 800}),
           "gallery_items": items}, open(prefs, "w"))
PY

log="$work/app.log"
wait_log() {  # regex [seconds]
  local deadline=$((SECONDS + ${2:-60}))
  until grep -Eq -- "$1" "$log"; do
    [ $SECONDS -lt $deadline ] || { echo "never logged '$1'"; tail -n 20 "$log"; exit 1; }
    sleep 0.05
  done
}
"$build/calvane" -v >"$log" 2>&1 &
e2e_track $!
wait_log 'First frame shown'
sleep 1
# The gallery tab first, so its first build (2,000 cells) is not counted as the import's.
wid="$(xdotool search --onlyvisible --name '^Calvane$' | head -n1)"
xdotool mousemove --window "$wid" 110 96 click 1
wait_log 'Home tab: HomeTab\.gallery'
sleep 2
"$build/tests/e2e/calvane_gallery_drag_helper" "$drop" >"$work/helper.log" 2>&1 &
e2e_track $!
for _ in $(seq 100); do grep -q 'Helper ready' "$work/helper.log" && break; sleep 0.1; done
hid=""
for _ in $(seq 50); do
  hid="$(xdotool search --onlyvisible --name '^Drag helper$' 2>/dev/null | head -n1 || true)"
  [ -n "$hid" ] && break
  sleep 0.1
done
[ -n "$hid" ] || { echo "no helper window"; exit 1; }
xdotool windowmove "$hid" 1300 0
sleep 0.5
xdotool mousemove 1400 150
sleep 0.2
xdotool mousedown 1
for i in $(seq 1 12); do
  xdotool mousemove $((1400 - 700 * i / 12)) $((150 + 250 * i / 12))
  sleep 0.08
done
sleep 0.4
xdotool mouseup 1
# CALVANE_BENCH_SHOT=<png>: the window a second into the import (the overlay with its count).
if [ -n "${CALVANE_BENCH_SHOT:-}" ]; then sleep 1.5; import -window root "$CALVANE_BENCH_SHOT"; fi
wait_log "Notice: $count images added to Gallery" 120
line="$(grep -m1 'Dropped pictures added: ' "$log")"
echo "$line" | sed -E 's/.*(Dropped pictures added: .*)/\1/'
waited="$(sed -E 's/.*waited at most ([0-9]+) ms.*/\1/' <<<"$line")"
echo "longest wait of the interface thread: $waited ms (goal <= 50 ms)"
