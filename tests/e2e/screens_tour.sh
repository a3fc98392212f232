#!/usr/bin/env bash
# Every screen in four looks: light, dark, Arabic (right to left) and Japanese. Each run starts a fresh
# profile with pictures and a favourite, meets the welcome pages, then walks the capture, gallery,
# devices, settings and about tabs, the picture viewer and its editor, the quick options, the nearby
# devices and add-device dialogs, a pairing request sent by a headless installation beside it, and the
# narrow layout's drawer.
# The screenshots go to <build>/screenshots/screens/<look>-<screen>.png for a look by eye.
# Usage: screens_tour.sh <build dir>. Runs only inside a network namespace of its own.
set -euo pipefail

build="$(cd "$1" && pwd)"
app="$build/calvane"
out="$build/screenshots/screens"
mkdir -p "$out"
rm -f "$out"/*.png

source "$(dirname "$0")/lib/desktop.sh"
e2e_require_isolated
e2e_begin_home screens
source "$(dirname "$0")/lib/peers.sh"

cleanup() {
  local status=$?
  e2e_kill_tracked
  if [ $status -ne 0 ]; then
    echo "---- last application log ----"
    tail -n 40 "$log" 2>/dev/null || true
  fi
  # SCREENS_KEEP=1 keeps the work folder (logs, profiles) for a look after a run.
  [ -n "${SCREENS_KEEP:-}" ] && echo "work folder kept: $work" || rm -rf "$work"
  exit $status
}
trap cleanup EXIT

ip link set lo up
e2e_start_display "$work" 1280x800

W=1100
H=720
mark=0
await() {  # regex [seconds] -> the first matching line after the mark
  local deadline=$((SECONDS + ${2:-20})) line
  while :; do
    line="$(tail -n +$((mark + 1)) "$log" | grep -E -m1 -- "$1" || true)"
    [ -z "$line" ] || { echo "$line"; return 0; }
    [ $SECONDS -lt $deadline ] || fail "$look: never logged '$1'"
    kill -0 "$app_pid" 2>/dev/null || fail "$look: the application ended while waiting for '$1'"
    sleep 0.05
  done
}
mark_log() { mark=$(wc -l <"$log"); }
# x counted from the window's leading edge: the right edge in a mirrored layout.
lead() { if [ "$rtl" = 1 ]; then echo $((W - $1)); else echo "$1"; fi; }
click() {  # leading x, y
  xdotool mousemove --window "$wid" "$(lead "$1")" "$2"
  sleep 0.15
  xdotool click 1
  sleep 0.3
}
shot() { sleep 0.6; import -window "$wid" "$out/$look-$1.png"; }
# Clicks at each window x in turn (raw, not mirrored) until the log shows the line: where a mirrored
# layout puts a control is what these screenshots are for, so the tour does not insist on one place.
click_until() {  # regex y x...
  local pattern="$1" y="$2" x
  shift 2
  for x in "$@"; do
    mark_log
    xdotool mousemove --window "$wid" "$x" "$y"
    sleep 0.15
    xdotool click 1
    for _ in $(seq 30); do
      tail -n +$((mark + 1)) "$log" | grep -Eq -- "$pattern" && return 0
      sleep 0.1
    done
  done
  fail "$look: no click at y $y made the window log '$pattern'"
}
# The side panel's entries: three tabs, a gap, then settings and about.
tab() {
  local y
  case $1 in 0|1|2) y=$((12 + 56 * $1 + 28));; *) y=$((12 + 56 * $1 + 36 + 28));; esac
  click_until "Home tab: HomeTab\\.$2" "$y" "$panel_x"
}
# Which edge the side panel stands at: the chosen entry's pill is the one of the two places, at the
# height of the first entry, that lies farther from the page's plain background.
find_panel() {
  local left right
  pixel() { import -window "$wid" -crop "1x1+$1+$2" -depth 8 txt:- | grep -oE '#[0-9A-F]{6}' | head -n1; }
  distance() {  # #RRGGBB #RRGGBB
    python3 -c "import sys; a, b = (bytes.fromhex(v[1:]) for v in sys.argv[1:]); print(sum(abs(x - y) for x, y in zip(a, b)))" "$1" "$2"
  }
  local ground
  ground="$(pixel $((W / 2)) $((H - 8)))"
  left="$(distance "$(pixel 110 40)" "$ground")"
  right="$(distance "$(pixel $((W - 110)) 40)" "$ground")"
  if [ "$left" -ge "$right" ]; then panel_x=110; else panel_x=$((W - 110)); fi
}
# The floating button in the page's trailing bottom corner, beside the side panel or the window edge.
fab() { click_until "Route opened: $1\\.qml" $((H - 44)) "$(lead $((W - 44)))" "$(lead $((W - 220 - 44)))"; }
route() { await "Route opened: $1\\.qml" "${2:-10}" >/dev/null; }
back() {
  mark_log
  xdotool key Escape
  await "Route closed: $1\\.qml" 5 >/dev/null
  sleep 0.4
}

seed() {  # theme locale
  mkdir -p "$gallery"
  python3 - "$gallery" "$prefs" "$1" "$2" "$W" "$H" <<'PY'
import json, os, subprocess, sys, uuid, datetime
gallery, prefs, theme, locale, w, h = sys.argv[1:7]
now = datetime.datetime.now(datetime.timezone.utc)
colours = ["#c0392b", "#2980b9", "#27ae60", "#8e44ad", "#d35400", "#16a085"]
items = []
for i, colour in enumerate(colours):
    name = "studio-%02d.png" % i
    subprocess.run(["convert", "-size", "640x360", "gradient:" + colour + "-white", os.path.join(gallery, name)],
                   check=True)
    when = now - datetime.timedelta(minutes=i + 1)
    items.append({"id": uuid.uuid4().hex, "fileName": name, "timestamp": when.strftime("%Y-%m-%dT%H:%M:%S.000Z"),
                  "fingerprint": "a" * 40, "alias": "Studio PC", "whenDeleted": None, "version": 0})
favorite = {"id": "fav-a", "fingerprint": "a" * 40, "ip": "10.9.0.2", "port": 41283, "alias": "Studio PC",
            "deviceType": "windows", "deviceModel": "Windows 11", "pairId": "pair0", "allowCapture": True,
            "hideDevice": False, "monitor": None, "editedAlias": None}
# No "version": the store of a first start, so the welcome pages show; the keys seeded here stay.
store = {"close_to_tray": False, "theme_mode": theme,
         "window_dimensions": json.dumps({"x": 40, "y": 20, "width": int(w), "height": int(h)}),
         "gallery_items": [json.dumps(i, separators=(",", ":")) for i in items],
         "devices": [json.dumps(favorite, separators=(",", ":"))]}
if locale: store["locale"] = locale
json.dump(store, open(prefs, "w"))
os.chmod(prefs, 0o600)
PY
}

for spec in light:light:en dark:dark:en ar:light:ar ja:dark:ja; do
  IFS=: read -r look theme tag <<<"$spec"
  rtl=0
  [ "$tag" = ar ] && rtl=1
  rm -rf "$data"
  seed "$theme" "$tag"
  log="$work/app-$look.log"
  : >"$log"
  mark=0
  "$app" -v >"$log" 2>&1 &
  app_pid=$!
  e2e_track "$app_pid"
  await "First frame shown" 30 >/dev/null
  wid=""
  deadline=$((SECONDS + 15))
  while [ -z "$wid" ]; do
    [ $SECONDS -lt $deadline ] || fail "$look: no window"
    wid="$(xdotool search --onlyvisible --name '^Calvane$' 2>/dev/null | head -n1 || true)"
    sleep 0.1
  done
  xdotool windowsize "$wid" "$W" "$H"
  sleep 1.5
  shot welcome
  # The welcome pages' close button at the trailing end of their bar.
  click $((W - 24)) 28
  sleep 1
  shot capture
  find_panel
  fab QuickOptionsSheet
  shot quick-options
  back QuickOptionsSheet

  tab 1 gallery
  # The page was built at start-up, behind the first tab: its lines may come before the mark.
  mark=0
  await "Thumbnail shown: studio-00\\.png" 10 >/dev/null
  await "Gallery place: trashChip " 10 >/dev/null
  shot gallery
  chip="$(grep -E 'Gallery place: trashChip ' "$log" | tail -n1 | sed -E 's/.*trashChip ([0-9-]+) ([0-9-]+).*/\2/')"
  [ -n "$chip" ] || fail "$look: the gallery never said where its chips are"
  # A cell of the first row: after the side panel (220) and its margin, below the filter row.
  click_until "Picture shown: studio-" $((chip + 36 + 60)) "$(lead 290)" "$(lead 70)"
  shot viewer
  # Edit: the middle one of the three buttons centred at the viewer's bottom.
  mark_log
  click $((W / 2)) $((H - 40))
  route ImageEditor
  shot editor
  back ImageEditor
  back ImageViewer

  tab 2 devices
  shot devices
  fab NearbyDevicesDialog
  shot nearby-dialog
  # "Look up IP address" is the row above the dialog's buttons; its place follows the texts' heights.
  opened=""
  for dy in 10 40 -20 70; do
    mark_log
    click $((W / 2)) $((H / 2 + dy))
    sleep 0.5
    if tail -n +$((mark + 1)) "$log" | grep -q 'Route opened: AddDeviceDialog\.qml'; then opened=1; break; fi
    if tail -n +$((mark + 1)) "$log" | grep -q 'Route closed: NearbyDevicesDialog\.qml'; then
      fab NearbyDevicesDialog
    fi
  done
  [ -n "$opened" ] || fail "$look: the add-device dialog did not open"
  sleep 0.5
  xdotool type --delay 20 "192.168.0.300"
  xdotool key Return
  shot add-device-invalid
  xdotool key ctrl+a
  xdotool type --delay 20 "127.0.0.1:9"
  xdotool key Return
  sleep 1.5
  shot add-device-silent
  back AddDeviceDialog

  tab 3 settings
  shot settings
  tab 4 about
  shot about

  # A pairing request from a headless installation beside the window.
  peer_start "$look" - "$work/peer-$look" --alias "Office PC" --port 53999 --decision none
  mark_log
  peer_send "$look" "pair 127.0.0.1:41283"
  route PairingRequestPage 15
  shot pairing
  back PairingRequestPage
  peer_stop "$look"

  # The narrow layout: the menu button at the leading end of the top bar opens the drawer.
  W=600
  xdotool windowsize "$wid" "$W" "$H"
  sleep 1
  click 24 28
  shot drawer
  xdotool key Escape
  W=1100

  kill -TERM "$app_pid"
  wait "$app_pid" || true
  pass "$look: every screen shown and taken"
done
