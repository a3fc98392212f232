#!/usr/bin/env bash
# The settings page as a user walks it, between two real Calvane windows on two hosts (network
# namespaces joined by a veth pair, each with its own HOME and display), driven with xdotool. B is the
# installation whose settings change; A asks B for pairing and captures (the capture road's roles).
#   - "Block pairing requests" on B: A's pairing request is refused; off again: it reaches B's page;
#   - B renames itself: A's nearby list and A's favourite show the new name after the restart;
#   - B changes its port (its multicast port stays A's): B answers on the new port (curl), its
#     firewall link says it is not available here, and A still captures B;
#   - B's theme entry cycles through dark, light and system;
#   - the time from a tap on "Port & Discovery" to the dialog on screen (median of 5).
# Screenshots of each step go to <build>/screenshots/settings/.
# Usage: settings_network.sh <build dir>. Runs only inside a network namespace of its own.
set -euo pipefail

build="$(cd "$1" && pwd)"
here="$(dirname "$0")"
out="$build/screenshots/settings"
mkdir -p "$out"
rm -f "$out"/*.png
source "$here/lib/desktop.sh"
e2e_require_isolated
command -v xdotool >/dev/null || fail "xdotool is missing"
command -v curl >/dev/null || fail "curl is missing"

work="$(mktemp -d /tmp/calvane-settings-e2e.XXXXXX)"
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
      [ -f "$f" ] && { echo "---- $(basename "$f") (last lines) ----"; grep -v 'Requesting' "$f" | tail -n 40; }
    done
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

road_start calvs
prefs_b="$work/home-b/.local/share/Calvane/preferences.json"

shots() {  # step name: both displays
  app_shot a "$out/$1-a-$2.png"
  app_shot b "$out/$1-b-$2.png"
}
road_step() { shots "$@"; }

# A preference of a side's store, as JSON text ("null" when absent).
pref() { python3 -c "import json,sys; print(json.dumps(json.load(open(sys.argv[1])).get(sys.argv[2])))" "$1" "$2"; }
await_pref() {  # file key expected-json [seconds]
  local deadline=$((SECONDS + ${4:-10}))
  until [ "$(pref "$1" "$2")" = "$3" ]; do
    [ $SECONDS -lt $deadline ] || fail "$2 is $(pref "$1" "$2"), not $3"
    sleep 0.1
  done
}
# A's stored favourite of B, by B's fingerprint: its alias and port.
favourite_of_b() {
  python3 - "$prefs_a" "$(pref "$prefs_b" fingerprint | tr -d '"')" <<'PY'
import json, sys
for text in json.load(open(sys.argv[1])).get("devices") or []:
    d = json.loads(text)
    if d["fingerprint"] == sys.argv[2]:
        print(d["alias"], d["port"], "paired" if d.get("pairId") else "unpaired")
PY
}

# B's window is 820x860 (the wide layout); its settings page is a column 476 wide, 62 px right of the
# side panel. Rows of the entries the steps tap, in window coordinates.
bx=520
entry_y() {
  case "$1" in
    deviceName) echo 330 ;;
    port) echo 389 ;;
    block) echo 516 ;;
    theme) echo 748 ;;
  esac
}

open_settings_on_b() {
  app_mark b
  app_click b 110 244
  app_await b 'Home tab: HomeTab\.settings' >/dev/null
  sleep 0.5
}

# ---- 1. Block pairing requests: A's request is refused; off again, it reaches B's page.
open_settings_on_b
shots 01 settings-page
app_click b $bx "$(entry_y block)"
await_pref "$prefs_b" block_unpaired true
sleep 0.3
shots 02 block-on
app_mark b
road_open_add_device
road_submit_address 10.77.0.2
app_await a 'Route opened: MessageSheet\.qml' 10 >/dev/null
sleep 0.5
app_mark a
app_click a $((aw / 2)) $((ah - 31))
app_await a 'Notice: Bravo: \[404\] Not available' 10 >/dev/null
sleep 0.3
shots 03 refused
app_seen b 'Route opened: PairingRequestPage\.qml' && fail "B showed a pairing request although it blocks them"
pass "pairing requests blocked: A's request is refused and B shows nothing"

app_click a $((aw - 32)) $((ah - 38))
app_click b $bx "$(entry_y block)"
await_pref "$prefs_b" block_unpaired false
road_open_add_device again
road_submit_address 10.77.0.2
road_confirm_pairing
shots 04 request-reaches-b
app_mark a
app_click_colour b 006E1C
app_await a 'Notice: Paired with Bravo' 10 >/dev/null
pass "pairing requests allowed again: A's request reaches B's page and B approves it"
sleep 0.5

# ---- 2. B renames itself: A's nearby list and favourite follow after the restart.
app_mark a
app_mark b
app_click b $bx "$(entry_y deviceName)"
app_await b 'Route opened: TextInputDialog\.qml' >/dev/null
sleep 0.4
app_key b ctrl+a
app_type b "Bravo Two"
shots 05 rename-dialog
app_key b Return
app_await b 'Server started\. \(Port: 53317' 10 >/dev/null
await_pref "$prefs_b" alias '"Bravo Two"'
# A's nearby-devices registry takes the new name from B's announcement.
app_await a '\[TCP\] (Updated|Discovered) Bravo Two, 10\.77\.0\.2' 20 >/dev/null
deadline=$((SECONDS + 20))
until [[ "$(favourite_of_b)" == "Bravo Two 53317 paired" ]]; do
  [ $SECONDS -lt $deadline ] || fail "A's favourite of B reads '$(favourite_of_b)'"
  sleep 0.2
done
# A's devices tab (still open from the pairing) lists the favourite.
sleep 0.5
shots 06 renamed
pass "B renamed to 'Bravo Two': A's nearby list and A's favourite of B carry the new name"

# ---- 3. B's port: B answers on it, and A still captures B.
app_mark b
app_click b $bx "$(entry_y port)"
app_await b 'Route opened: NetworkSettingsDialog\.qml' >/dev/null
sleep 0.5
shots 07 network-dialog
# "Update Firewall Rules" at the title's end: there is no firewall to update on Linux.
app_mark b
app_click b 525 197
app_await b 'Notice: Not available on this platform' 5 >/dev/null
app_key b ctrl+a
app_type b 53318
# The multicast group keeps the peers' port, so that A still hears B's announcements.
app_click b 397 377
app_key b ctrl+a
app_type b 224.0.0.192:53317
app_key b Return
app_await b 'Server started\. \(Port: 53318' 10 >/dev/null
await_pref "$prefs_b" port 53318
await_pref "$prefs_b" multicast_port 53317
sleep 0.4
shots 08 port-changed
ip netns exec calvsa curl -sk --max-time 5 "https://10.77.0.2:53318/tolmek/ostel/info" >"$work/info.json" ||
  fail "B does not answer on port 53318"
grep -q '"alias": *"Bravo Two"' "$work/info.json" || fail "B's info on 53318: $(cat "$work/info.json")"
ip netns exec calvsa curl -sk --max-time 3 "https://10.77.0.2:53317/tolmek/ostel/info" >/dev/null 2>&1 &&
  fail "B still answers on port 53317"
pass "B answers on its new port 53318 (and no longer on 53317)"

deadline=$((SECONDS + 30))
until [[ "$(favourite_of_b)" == "Bravo Two 53318 paired" ]]; do
  [ $SECONDS -lt $deadline ] || fail "A's favourite of B reads '$(favourite_of_b)'"
  sleep 0.2
done
road_open_capture_page
app_mark a
road_click_b
app_await a 'Picture shown: ' 30 >/dev/null
sleep 0.4
shots 09 captured-on-new-port
app_key a Escape
pass "A captures B on B's new port"

# ---- 4. B's theme entry: system -> dark -> light -> system.
for mode in dark light system; do
  app_click b 300 "$(entry_y theme)"
  await_pref "$prefs_b" theme_mode "\"$mode\""
  sleep 0.7
  app_shot b "$out/10-b-theme-$mode.png"
done
pass "the theme entry cycles dark, light, system"

# ---- 5. Tap on "Port & Discovery" to the dialog on screen.
times=()
for i in 1 2 3 4 5; do
  app_mark b
  start=$(date +%s.%N)
  app_xdo b mousemove --window "${app_wid[b]}" $bx "$(entry_y port)" click 1
  line="$(app_await b 'Dialog shown: NetworkSettingsDialog\.qml' 10)"
  times+=("$(python3 -c 'import sys; print("%.3f" % (float(sys.argv[1]) - float(sys.argv[2])))' "$(app_log_time "$line")" "$start")")
  app_key b Escape
  app_await b 'Route closed: NetworkSettingsDialog\.qml' 5 >/dev/null
  sleep 0.4
done
python3 - "${times[@]}" <<'PY'
import statistics, sys
ms = sorted(float(t) * 1000 for t in sys.argv[1:])
print("settings entry tapped to the dialog shown: median %.0f ms (min %.0f, max %.0f, n=%d)"
      % (statistics.median(ms), ms[0], ms[-1], len(ms)))
PY

echo "screenshots: $out"
