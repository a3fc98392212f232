#!/usr/bin/env bash
# The gallery with 2,000 pictures of 1920x1080 on a 1280x800 window, inside a network namespace of its
# own: the gallery tab pressed to the first screen of thumbnails drawn (median of 3 starts), then one
# scroll from the top to the bottom (every cell drawn once) with the thumbnail decodes that ran on the
# user-interface thread counted and the resident memory above idle.
# Usage: bench/gallery_scroll.sh [build dir]
#   (goals: < 300 ms; 0 decodes on the interface thread; <= 300 MiB above idle, the image budget)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

source "$root/bench/lib/isolate.sh"
bench_isolate -- "$0" "$build"

work="$(mktemp -d /tmp/calvane-gallery-bench.XXXXXX)"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS XDG_DATA_HOME
source "$root/tests/e2e/lib/desktop.sh"
cleanup() { e2e_kill_tracked; [ -n "${CALVANE_KEEP_WORK:-}" ] && echo "work kept in $work" || rm -rf "$work"; }
trap cleanup EXIT
e2e_start_display "$work" 1280x800 none

count=${CALVANE_BENCH_PICTURES:-2000}
data="$HOME/.local/share/Calvane"
gallery="$data/Gallery"
mkdir -p "$gallery"
# One screenshot-like picture (a gradient, bars, text), written under 2,000 names: each is its own file
# to the picture cache, so each is decoded on its own. 8 bits a channel and no palette, as a screen
# grab is (the gradient alone would make a 16-bit file, three times slower to decode than any screenshot).
convert -size 1920x1080 gradient:'#1e3c72-#2a5298' -fill '#f0f0f0' -draw 'rectangle 0,0 1920,40' \
  -draw 'rectangle 100,200 900,900' -fill '#333333' -pointsize 28 -annotate +120+260 'Screenshot of a window' \
  -depth 8 "PNG24:$work/picture.png"
python3 - "$gallery" "$data/preferences.json" "$work/picture.png" "$count" <<'PY'
import json, os, shutil, sys, uuid, datetime
gallery, prefs, picture, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
now = datetime.datetime.now(datetime.timezone.utc)
items = []
for n in range(count):
    name = "shot-%04d.png" % n
    shutil.copyfile(picture, os.path.join(gallery, name))
    t = (now - datetime.timedelta(minutes=n)).strftime("%Y-%m-%dT%H:%M:%S.000Z")
    items.append(json.dumps({"id": uuid.uuid4().hex, "fileName": name, "timestamp": t, "fingerprint": None,
                             "alias": None, "whenDeleted": None, "version": 0}, separators=(",", ":")))
json.dump({"version": 3, "welcome_completed": True,
           "window_dimensions": json.dumps({"x": 0, "y": 0, "width": 1280, "height": 800}),
           "gallery_items": items}, open(prefs, "w"))
PY

log="$work/app.log"
log_ms() {  # a log line's local time -> epoch ms
  date -d "$(cut -c1-23 <<<"$1")" +%s%3N
}
rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
wait_log() {  # regex [seconds]
  local deadline=$((SECONDS + ${2:-30}))
  until grep -Eq -- "$1" "$log"; do
    [ $SECONDS -lt $deadline ] || { echo "never logged '$1'"; tail -n 20 "$log"; exit 1; }
    sleep 0.05
  done
}
start_app() {
  "$build/calvane" -v >"$log" 2>&1 &
  APP_PID=$!
  e2e_track "$APP_PID"
  wait_log 'First frame shown' 90
  WID=""
  for _ in $(seq 100); do
    WID="$(xdotool search --onlyvisible --name '^Calvane$' 2>/dev/null | head -n1 || true)"
    [ -n "$WID" ] && break
    sleep 0.1
  done
  sleep 2  # first-frame work, settle
}
stop_app() { kill -TERM "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; }
# The visible cells of the first screen: 4 columns of 260 px, rows from below the filter row to 800.
first_screen=12

open_gallery() {  # -> TAB_MS: tab pressed to the first screen of thumbnails shown; EARLY: shown before
  xdotool mousemove --window "$WID" 110 96
  sleep 0.2
  # The home page builds every tab's page at start-up, so some cells may be ready before the press.
  EARLY=$(grep -c 'Thumbnail shown' "$log" || true)
  xdotool click 1
  local deadline=$((SECONDS + 30))
  until [ "$(grep -c 'Thumbnail shown' "$log" || true)" -ge $first_screen ] && grep -q 'Home tab: HomeTab.gallery' "$log"; do
    [ $SECONDS -lt $deadline ] || { echo "the first screen of thumbnails never showed"; exit 1; }
    sleep 0.02
  done
  local pressed shown
  pressed="$(grep -m1 'Home tab: HomeTab.gallery' "$log")"
  shown="$(grep 'Thumbnail shown' "$log" | sed -n "${first_screen}p")"
  TAB_MS=$(( $(log_ms "$shown") - $(log_ms "$pressed") ))
  [ "$TAB_MS" -ge 0 ] || TAB_MS=0
}

times=()
early=()
for _ in 1 2 3; do
  start_app
  open_gallery
  times+=("$TAB_MS")
  early+=("$EARLY")
  stop_app
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)

start_app
idle=$(rss_kib "$APP_PID")
open_gallery
# Scroll to the bottom with the wheel, three notches at a time, until the last cell has been shown;
# after each step wait until the cells in view have been drawn (no new thumbnail for 150 ms), so
# that every cell is drawn once.
xdotool mousemove --window "$WID" 750 500
peak=$idle
start=$(date +%s%3N)
deadline=$((SECONDS + 600))
until grep -q "Thumbnail shown: shot-$(printf '%04d' $((count - 1))).png" "$log"; do
  [ $SECONDS -lt $deadline ] || { echo "the scroll never reached the last picture"; exit 1; }
  xdotool click --repeat 3 --delay 15 5
  rss=$(rss_kib "$APP_PID"); [ "$rss" -gt "$peak" ] && peak=$rss
  # The peak when half the cells have been drawn, long after the cache has reached its budget (about
  # 550 thumbnails of 500x281): what the second half adds shows whether memory still grows.
  if [ -z "${half_peak:-}" ] && grep -q "Thumbnail shown: shot-$(printf '%04d' $((count / 2))).png" "$log"; then
    half_peak=$peak
  fi
  lines=-1
  for _ in $(seq 20); do
    now=$(grep -c 'Thumbnail shown' "$log" || true)
    [ "$now" -eq "$lines" ] && break
    lines=$now
    sleep 0.15
  done
done
sleep 1
rss=$(rss_kib "$APP_PID"); [ "$rss" -gt "$peak" ] && peak=$rss
scroll_ms=$(( $(date +%s%3N) - start ))
shown=$(grep 'Thumbnail shown: shot-' "$log" | sed 's/.*Thumbnail shown: //' | sort -u | wc -l)
ui_decodes=$(grep -c 'Decoded on the interface thread: .*/Gallery/' "$log" || true)
stop_app

above=$(( (peak - idle) / 1024 ))
echo "gallery tab to first screen of thumbnails: median ${median} ms (runs: ${times[*]}; goal < 300 ms)"
echo "  cells of the first screen already shown before the press (page built at start-up): ${early[*]}"
echo "scroll top to bottom: ${scroll_ms} ms, distinct cells drawn ${shown} of ${count}"
echo "thumbnail decodes on the interface thread: ${ui_decodes} (goal 0)"
echo "resident memory: idle $((idle / 1024)) MiB, peak $((peak / 1024)) MiB, above idle ${above} MiB (goal <= 300 MiB)"
echo "  of which the second half of the scroll added $(( (peak - ${half_peak:-$peak}) / 1024 )) MiB; the picture cache holds at most its 300 MiB budget"
