#!/usr/bin/env bash
# The road of a capture as two users walk it: two real Calvane windows on two hosts (network namespaces
# joined by a veth pair), each with its own HOME and its own virtual display (B's at 1920x1080), driven
# with xdotool. A looks up an address that does not answer ("Failed to connect"), then B's; B's user
# declines the pairing request (A shows the declined notice), A asks again and B approves; A captures B
# from the capture page, the picture arrives in A's gallery folder and list and A's viewer shows it;
# with the preview switched off in the quick options, the next capture shows the notice instead.
# Screenshots of every step go to <build>/screenshots/road/.
# Usage: capture_road_ui.sh <build dir>. Runs only inside a network namespace of its own.
set -euo pipefail

build="$(cd "$1" && pwd)"
here="$(dirname "$0")"
out="$build/screenshots/road"
mkdir -p "$out"
rm -f "$out"/*.png
source "$here/lib/desktop.sh"
e2e_require_isolated
command -v xdotool >/dev/null || fail "xdotool is missing"
command -v identify >/dev/null || fail "identify (imagemagick) is missing"

work="$(mktemp -d /tmp/calvane-road-e2e.XXXXXX)"
source "$here/lib/peers.sh"
source "$here/lib/apps.sh"
source "$here/lib/road.sh"
cleanup() {
  local status=$?
  app_stop a
  app_stop b
  peers_teardown
  e2e_kill_tracked
  if [ $status -ne 0 ]; then
    for f in "$work"/app-*.log; do
      [ -f "$f" ] && { echo "---- $(basename "$f") (last lines) ----"; grep -v 'Requesting' "$f" | tail -n 30; }
    done
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

road_start calvu

shots() {  # step name: both displays
  app_shot a "$out/$1-a-$2.png"
  app_shot b "$out/$1-b-$2.png"
}
road_step() { shots "$@"; }

# ---- 1. An address that does not answer, then B's.
road_open_add_device
shots 01 add-device
app_mark a
road_submit_address 10.77.0.3
app_await a 'No device answered at 10\.77\.0\.3:53317' 10 >/dev/null
sleep 0.3
shots 02 unreachable
pass "add-device dialog: an address that does not answer shows the failure line"

app_mark a
road_submit_address 10.77.0.2
road_confirm_pairing
shots 04 pairing-request
pass "B's pairing request page shows A"

# ---- 2. B declines; A asks again; B approves.
app_mark a
app_click_colour b BA1A1A
app_await a 'Notice: Bravo: Pairing request declined' 10 >/dev/null
app_await b 'Route closed: PairingRequestPage\.qml' 5 >/dev/null
sleep 0.4
shots 05 declined
pass "declined on B: A shows the declined notice"

# The user closes the notice (its close button sits at the bar's right end) and asks again.
app_click a $((aw - 32)) $((ah - 38))
sleep 0.5
road_open_add_device again
road_submit_address 10.77.0.2
road_confirm_pairing
app_mark a
app_click_colour b 006E1C
app_await a 'Notice: Paired with Bravo' 10 >/dev/null
sleep 0.4
shots 06 approved
python3 - "$prefs_a" <<'PY' || fail "A stored no paired favourite for Bravo"
import json, sys
devices = [json.loads(d) for d in json.load(open(sys.argv[1]))["devices"]]
assert any(d["alias"] == "Bravo" and d["pairId"] for d in devices), devices
PY
pass "approved on B: A is paired with Bravo"

# ---- 3. The capture page: B's card, Capture, the picture in the gallery and in the viewer.

# Checks that one more PNG of B's screen is in A's gallery folder and list; prints its name.
check_arrival() {  # expected count
  local deadline=$((SECONDS + 10)) file
  until [ "$(find "$gallery_a" -maxdepth 1 -name '*.png' 2>/dev/null | wc -l)" -ge "$1" ]; do
    [ $SECONDS -lt $deadline ] || fail "A's gallery folder does not hold $1 picture(s)"
    sleep 0.1
  done
  file="$(ls -t "$gallery_a" | grep '\.png$' | head -n1)"
  [ "$(identify -format '%m %wx%h' "$gallery_a/$file")" = "PNG 1920x1080" ] || fail "$file is no 1920x1080 PNG"
  grep -qF "\"fileName\":\"$file\"" "$(dirname "$prefs_a")/gallery_items.jsonl" \
    || fail "$file is not in A's stored gallery list"
  echo "$file"
}

road_open_capture_page
shots 07 capture-page
app_mark a
road_click_b
app_await a '\[TCP\] Sending /CAPTURE:SCREEN to Bravo' 10 >/dev/null
shown="$(app_await a 'Picture shown: ' 30)"
sleep 0.4
shots 08 viewer
first="$(check_arrival 1)"
[[ "$shown" == *"$first"* ]] || fail "the viewer showed ${shown##*: }, not the new $first"
pass "capture: $first arrived in A's gallery (PNG 1920x1080) and the viewer shows it"

# The viewer closes with Escape; the quick options switch the preview off.
app_mark a
app_key a Escape
app_await a 'Route closed: ImageViewer\.qml' 5 >/dev/null
# The floating button comes back as the viewer fades out: on a slow machine a click right after the
# route closes can come before it is there, as a user's would not. Click again until the sheet opens.
for _ in 1 2 3 4 5; do
  app_click a $((aw - 44)) $((ah - 44))
  for _ in $(seq 20); do app_seen a 'Route opened: QuickOptionsSheet\.qml' && break 2; sleep 0.1; done
done
app_await a 'Route opened: QuickOptionsSheet\.qml' >/dev/null
sleep 0.5
shots 09 quick-options
# "Show capture preview", the sheet's second switch (the sheet sits on the window's bottom edge).
app_click a $((aw / 2 - 100)) $((ah - 112))
deadline=$((SECONDS + 5))
until grep -q '"preview_captures": false' "$prefs_a"; do
  [ $SECONDS -lt $deadline ] || fail "the preview switch did not store preview_captures off"
  sleep 0.1
done
shots 10 preview-off
app_click a $((aw / 2)) $((ah - 41))
app_await a 'Route closed: QuickOptionsSheet\.qml' 5 >/dev/null
sleep 0.3

app_mark a
road_click_b
app_await a 'Notice: Screenshot added to Gallery' 30 >/dev/null
sleep 0.4
shots 11 notice
app_seen a 'Picture shown: ' && fail "the viewer opened although the preview is off"
second="$(check_arrival 2)"
[ "$second" != "$first" ] || fail "the second capture replaced the first"
pass "capture with the preview off: $second arrived and the notice shows instead of the viewer"

echo "screenshots: $out"
