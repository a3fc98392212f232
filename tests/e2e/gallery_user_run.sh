#!/usr/bin/env bash
# The gallery as a user meets it, on a seeded profile: 30 pictures from two paired senders and this
# computer (three trashed 1, 29 and 31 days ago, one PNG with transparency, one WebP, one missing file).
# Chips, the grid and the broken cell; a sender filter; selection by long press and tap, trash, restore,
# delete, "Empty Now", the 31-day purge; a folder dropped from a drag-source helper adds exactly its
# pictures; a picture dragged out of the grid reaches the helper as a file URI. Screenshots go to
# <build>/screenshots/gallery/. Usage: gallery_user_run.sh <build dir>. Only inside a network namespace.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$build/screenshots/gallery"
mkdir -p "$out"
rm -f "$out"/*.png

source "$(dirname "$0")/lib/desktop.sh"
e2e_require_isolated

e2e_begin_home gallery
helper_log="$work/helper.log"

cleanup() {
  local status=$?
  e2e_kill_tracked
  if [ $status -ne 0 ]; then
    echo "---- last application log ----"
    grep -v 'Thumbnail shown' "$log" 2>/dev/null | tail -n 40 || true
    echo "---- helper ----"
    cat "$helper_log" 2>/dev/null || true
  fi
  [ -n "${CALVANE_KEEP_WORK:-}" ] && echo "work kept in $work" || rm -rf "$work"
  exit $status
}
trap cleanup EXIT

# Room for the main window (1280x800) and the helper beside it; no window manager.
e2e_start_display "$work" 1720x820 none

# ---- The seeded profile.
mkdir -p "$gallery"
python3 - "$gallery" "$prefs" <<'PY'
import json, os, subprocess, sys, uuid, datetime
gallery, prefs = sys.argv[1], sys.argv[2]
now = datetime.datetime.now(datetime.timezone.utc)
def stamp(t): return t.strftime("%Y-%m-%dT%H:%M:%S.000Z")
senders = [("a" * 40, "Studio PC"), ("b" * 40, "Office Mac")]
colours = ["#c0392b", "#2980b9", "#27ae60", "#8e44ad", "#d35400", "#16a085"]
items = []
def add(name, fingerprint=None, alias=None, deleted_days=None, make=True, size="320x180", extra=()):
    path = os.path.join(gallery, name)
    if make:
        colour = colours[len(items) % len(colours)]
        subprocess.run(["convert", "-size", size, "xc:" + colour, *extra, path], check=True)
    when = now - datetime.timedelta(minutes=len(items) + 1)
    items.append({"id": uuid.uuid4().hex, "fileName": name, "timestamp": stamp(when),
                  "fingerprint": fingerprint, "alias": alias,
                  "whenDeleted": stamp(now - datetime.timedelta(days=deleted_days)) if deleted_days is not None else None,
                  "version": 0})
# Newest first, as the store keeps them.
for i in range(12): add("studio-%02d.png" % i, *senders[0])
for i in range(10): add("office-%02d.jpg" % i, *senders[1])
add("own-transparent.png", extra=("-alpha", "set", "-channel", "A", "-evaluate", "set", "50%"))
add("own-picture.webp")
add("own-missing.png", make=False)
add("own-00.png"); add("own-01.png")
add("trashed-1-day.png", *senders[0], deleted_days=1)
add("trashed-29-days.png", *senders[1], deleted_days=29)
add("trashed-31-days.png", deleted_days=31)
assert len(items) == 30
favorites = [{"id": "fav-" + fp[:4], "fingerprint": fp, "ip": "10.9.0.%d" % (i + 2), "port": 41283, "alias": alias,
              "deviceType": "windows" if i == 0 else "mac", "deviceModel": None, "pairId": "pair%d" % i,
              "allowCapture": True, "hideDevice": False, "monitor": None, "editedAlias": None}
             for i, (fp, alias) in enumerate(senders)]
store = {"version": 3, "welcome_completed": True,
         "window_dimensions": json.dumps({"x": 0, "y": 0, "width": 1280, "height": 800}),
         "gallery_items": [json.dumps(i, separators=(",", ":")) for i in items],
         "devices": [json.dumps(f, separators=(",", ":")) for f in favorites]}
json.dump(store, open(prefs, "w"))
os.chmod(prefs, 0o600)
PY

count_items() {  # [python condition on an item i] -> number of stored items
  python3 - "$prefs" "${1:-True}" <<'PY'
import json, os, sys
# The gallery list's own file beside the preferences: one change a line.
items = {}
for line in open(os.path.join(os.path.dirname(sys.argv[1]), "gallery_items.jsonl")):
    change = json.loads(line)
    if "put" in change:
        items[change["put"]["id"]] = change["put"]
    for gone in change.get("remove", []):
        items.pop(gone, None)
items = list(items.values())
print(sum(1 for i in items if eval(sys.argv[2], {"i": i})))
PY
}

mark=0
mark_log() { mark=$(wc -l <"$log"); }
await() {  # regex [seconds] -> the first matching line after the mark
  local deadline=$((SECONDS + ${2:-20})) line
  while :; do
    line="$(tail -n +$((mark + 1)) "$log" | grep -E -m1 -- "$1" || true)"
    [ -z "$line" ] || { echo "$line"; return 0; }
    [ $SECONDS -lt $deadline ] || fail "never logged '$1'"
    kill -0 "$app_pid" 2>/dev/null || fail "the application ended while waiting for '$1'"
    sleep 0.05
  done
}
place() {  # control -> "x y" where the page last reported it
  local line
  line="$(grep -E "Gallery place: $1 " "$log" | tail -n1 || true)"
  [ -n "$line" ] || fail "the page never reported where $1 is"
  sed -E 's/.*Gallery place: [^ ]+ ([0-9-]+) ([0-9-]+).*/\1 \2/' <<<"$line"
}
click() {  # x y
  xdotool mousemove --window "$wid" "$1" "$2"
  sleep 0.15
  xdotool click 1
  sleep 0.3
}
click_place() {
  # shellcheck disable=SC2046
  click $(place "$1")
}
long_press() {  # x y
  xdotool mousemove --window "$wid" "$1" "$2"
  sleep 0.15
  xdotool mousedown 1
  sleep 1.1
  xdotool mouseup 1
  sleep 0.3
}
# The middle of grid cell (column, row): the grid starts after the side panel (220) and its margin (10);
# four columns of 260 on a 1280 window; the first row starts below the filter row.
cell() { echo $((230 + 260 * $1 + 130)) $((first_row + 260 * $2 + 130)); }
shot() { sleep 0.4; import -window root "$out/$1.png"; }
confirm_dialog() {
  await 'Route opened: ConfirmDialog\.qml' >/dev/null
  sleep 0.5
  shot "$1"
  # The dialog stands in the middle of the 1280x800 window; with one line of content its confirming
  # button (the last of its row) is 161 right of and 43 below the middle.
  click 801 443
}

# ---- 1. The gallery tab: chips, grid, the broken-picture cell.
"$build/calvane" -v >"$log" 2>&1 &
app_pid=$!
e2e_track "$app_pid"
await 'First frame shown' 30 >/dev/null
wid=""
for _ in $(seq 100); do
  wid="$(xdotool search --onlyvisible --name '^Calvane$' 2>/dev/null | head -n1 || true)"
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no main window"
mark_log
click 110 96
await 'Home tab: HomeTab.gallery' >/dev/null
await 'Gallery place: trashChip' >/dev/null
first_row=$(( $(place allChip | cut -d' ' -f2) + 36 ))
for chip in allChip senderChip0 senderChip1 senderChip2 trashChip; do place "$chip" >/dev/null; done
shot 01-gallery
pass "the gallery shows the senders' chips and the grid"

# ---- 2. Sender chips filter; this computer's pictures hold the missing file's broken cell.
mark_log
click_place senderChip2
await 'Thumbnail broken: own-missing.png' >/dev/null
shot 02-this-device-broken-cell
click_place senderChip1
await 'Thumbnail shown: office-' >/dev/null
shot 03-office-filter
click_place allChip
pass "sender chips filter, and a missing file shows the broken-picture cell"

# ---- 3. Select two by long press and tap, move them to the trash.
# The settings page purges expired pictures on its first frame, which may already have taken the
# 31-day one: count from what the trash holds now.
trashed_before=$(count_items 'i["whenDeleted"] is not None')
mark_log
# shellcheck disable=SC2046
long_press $(cell 0 0)
await 'Selection mode on' >/dev/null
# shellcheck disable=SC2046
click $(cell 1 0)
shot 04-two-selected
await 'Gallery place: selectionTrash' >/dev/null
click_place selectionTrash
await 'Notice: \(2\) Moved to Trash' >/dev/null
[ "$(count_items 'i["whenDeleted"] is not None')" -eq $((trashed_before + 2)) ] || fail "two more pictures should be in the trash"
pass "two pictures selected by long press and tap went to the trash"

# ---- 4. The trash: newest trashed first, the 31-day picture purged; restore one, delete the other.
mark_log
click_place trashChip
await 'Gallery place: emptyNowButton' >/dev/null
sleep 0.5
[ "$(count_items 'i["fileName"] == "trashed-31-days.png"')" -eq 0 ] || fail "the 31-day picture was not purged"
[ ! -e "$gallery/trashed-31-days.png" ] || fail "the 31-day picture's file stayed"
first_row=$(( $(place emptyNowButton | cut -d' ' -f2) + 24 + 33 ))
shot 05-trash
mark_log
# shellcheck disable=SC2046
long_press $(cell 0 0)
await 'Selection mode on' >/dev/null
await 'Gallery place: selectionRestore' >/dev/null
click_place selectionRestore
await 'Notice: Restored' >/dev/null
mark_log
# shellcheck disable=SC2046
long_press $(cell 0 0)
await 'Gallery place: selectionDelete' >/dev/null
click_place selectionDelete
confirm_dialog 06-delete-confirm
await 'Notice: Deleted permanently' >/dev/null
[ "$(count_items 'i["whenDeleted"] is not None')" -eq 2 ] || fail "restore and delete left the wrong trash"
pass "restore and delete in the trash"

# ---- 5. Empty Now.
mark_log
click_place emptyNowButton
confirm_dialog 07-empty-now-confirm
await 'Notice: \(2\) Deleted permanently' >/dev/null
[ "$(count_items 'i["whenDeleted"] is not None')" -eq 0 ] || fail "Empty Now left pictures in the trash"
shot 08-trash-empty
pass "Empty Now empties the trash"

# ---- 6. A folder dropped from the helper adds exactly its pictures.
drop="$work/drop"
mkdir -p "$drop/sub"
convert -size 200x120 xc:'#f1c40f' "$drop/one.png"
convert -size 200x120 xc:'#e67e22' "$drop/sub/two.jpg"
convert -size 200x120 xc:'#95a5a6' "$drop/.hidden.png"
echo "not a picture" >"$drop/notes.txt"
before=$(count_items)
"$build/tests/e2e/calvane_gallery_drag_helper" "$drop" >"$helper_log" 2>&1 &
e2e_track $!
for _ in $(seq 100); do grep -q 'Helper ready' "$helper_log" && break; sleep 0.1; done
hid=""
for _ in $(seq 50); do
  hid="$(xdotool search --onlyvisible --name '^Drag helper$' 2>/dev/null | head -n1 || true)"
  [ -n "$hid" ] && break
  sleep 0.1
done
[ -n "$hid" ] || fail "no helper window"
xdotool windowmove "$hid" 1300 0
sleep 0.5
mark_log
drag() {  # from-x from-y to-x to-y (screen coordinates)
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  local i
  for i in $(seq 1 12); do
    xdotool mousemove $(( $1 + ($3 - $1) * i / 12 )) $(( $2 + ($4 - $2) * i / 12 ))
    sleep 0.08
  done
  sleep 0.4
  xdotool mouseup 1
  sleep 0.5
}
drag 1400 150 700 400
await 'Notice: 2 images added to Gallery' >/dev/null
[ "$(count_items)" -eq $((before + 2)) ] || fail "the drop did not add exactly two pictures"
shot 09-after-drop
pass "a dropped folder adds exactly its two pictures"

# ---- 6b. A drop while the viewer is open is imported too, and the viewer closes for the gallery.
click_place allChip
first_row=$(( $(place allChip | cut -d' ' -f2) + 36 ))
mark_log
# shellcheck disable=SC2046
click $(cell 0 0)
await 'Route opened: ImageViewer\.qml' >/dev/null
sleep 0.5
before=$(count_items)
mark_log
drag 1400 150 700 400
await 'Notice: 2 images added to Gallery' >/dev/null
await 'Route closed: ImageViewer\.qml' >/dev/null
[ "$(count_items)" -eq $((before + 2)) ] || fail "the drop over the viewer did not add its two pictures"
shot 09b-after-drop-over-viewer
pass "a drop over the open viewer adds its pictures and shows the gallery"

# ---- 7. A picture dragged out of the grid arrives at the helper as a file URI.
click_place allChip
first_row=$(( $(place allChip | cut -d' ' -f2) + 36 ))
read -r cx cy < <(cell 0 0)
drag "$cx" "$cy" 1600 150
for _ in $(seq 50); do grep -q '^Dropped: file://' "$helper_log" && break; sleep 0.1; done
uri="$(grep -m1 '^Dropped: ' "$helper_log" | sed 's/^Dropped: //')"
[ -n "$uri" ] || fail "the helper received no file URI"
path="$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(urllib.parse.urlparse(sys.argv[1]).path))' "$uri")"
[ "$(dirname "$path")" = "$gallery" ] && [ -f "$path" ] || fail "the dragged URI $uri names no gallery file"
shot 10-dragged-out
pass "a picture dragged out arrives as a file URI"
