#!/usr/bin/env bash
# The settings page's own runs on one installation, as a user walks them, on a virtual display with a
# window manager that has a tray (icewm), driven with xdotool:
#   - the language becomes German, then Arabic: the window's texts change at once, Arabic lays the
#     page out right to left, and the tray menu follows each time;
#   - an accent colour picked and cancelled goes back; picked and confirmed, it survives a restart;
#   - the network log shows discovery lines and copies them (read back with xclip); the info tab
#     shows Linux and this installation's port and copies them too;
#   - "Show welcome again" fades the welcome pages in; closing them leaves "welcome_completed" set;
#   - reset: the application quits, the store is empty and the gallery folder gone; the next start
#     shows the welcome pages.
# (Renaming, the port and the pairing switch need a second installation: settings_network.sh.)
# Screenshots of each step go to <build>/screenshots/settings-user/.
# Usage: settings_user_run.sh <build dir>. Runs only inside a network namespace of its own.
set -euo pipefail

build="$(cd "$1" && pwd)"
app="$build/calvane"
out="$build/screenshots/settings-user"
mkdir -p "$out"
rm -f "$out"/*.png

source "$(dirname "$0")/lib/desktop.sh"
e2e_require_isolated
command -v xdotool >/dev/null || fail "xdotool is missing"
command -v xclip >/dev/null || fail "xclip is missing"

e2e_begin_home settings-user

cleanup() {
  local status=$?
  e2e_kill_tracked
  if [ $status -ne 0 ]; then
    echo "---- last application log ----"
    grep -v 'Requesting' "$log" 2>/dev/null | tail -n 40 || true
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

run=0
pid=""
source "$(dirname "$0")/lib/applog.sh"
click() {  # x y (window coordinates)
  xdotool mousemove --window "$wid" "$1" "$2"
  sleep 0.15
  xdotool click 1
}
shot() { sleep 0.3; import -window root "$out/$1.png"; }
pref() { python3 -c "import json,sys; print(json.dumps(json.load(open(sys.argv[1])).get(sys.argv[2])))" "$prefs" "$1"; }
await_pref() {  # key expected-json
  local deadline=$((SECONDS + 10))
  until [ "$(pref "$1")" = "$2" ]; do
    [ $SECONDS -lt $deadline ] || fail "$1 is $(pref "$1"), not $2"
    sleep 0.1
  done
}
# The middle of the window's pixels of exactly that colour ("x y"), or nothing.
find_colour() {
  import -window "$wid" "$work/find.png" 2>/dev/null || return 0
  convert "$work/find.png" txt:- 2>/dev/null | grep -i "#$1" |
    awk -F'[,:]' 'NR == 1 {x0 = x1 = $1; y0 = y1 = $2}
                  {if ($1 < x0) x0 = $1; if ($1 > x1) x1 = $1; if ($2 < y0) y0 = $2; if ($2 > y1) y1 = $2}
                  END {if (NR) print int((x0 + x1) / 2), int((y0 + y1) / 2)}' || true
}
# A button the page reports with "<page> place: <name> <x> <y>" (its latest place).
place() { tail -n +$((mark + 1)) "$log" | grep -E "place: $1 " | tail -n1 | awk '{print $(NF - 1), $NF}'; }

start_app() {
  run=$((run + 1))
  log="$work/app$run.log"
  mark=0
  "$app" -v >"$log" 2>&1 &
  pid=$!
  e2e_track "$pid"
  await 'First frame shown' 30 >/dev/null
  wid=""
  for _ in $(seq 150); do
    wid="$(xdotool search --onlyvisible --name '^Calvane$' 2>/dev/null | head -n1 || true)"
    [ -z "$wid" ] || break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "the main window did not appear"
  sleep 0.5
}
wait_exit() {
  local deadline=$((SECONDS + 10))
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the application did not quit"
    sleep 0.1
  done
  wait "$pid" 2>/dev/null || true
}

tray_icon() {  # "x y" of the tray icon's middle on the screen
  local id info w h x y
  for id in $(xdotool search --classname '^calvane$' 2>/dev/null); do
    info="$(xwininfo -id "$id" 2>/dev/null)" || continue
    w=$(awk '/Width:/ {print $2}' <<<"$info"); h=$(awk '/Height:/ {print $2}' <<<"$info")
    x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info"); y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
    if [ "$w" -le 48 ] && [ "$h" -le 48 ] && [ "$w" -ge 8 ] && [ "$y" -ge 900 ]; then
      echo "$((x + w / 2)) $((y + h / 2))"
      return
    fi
  done
}
tray_menu_shot() {  # screenshot name: the tray's menu opened with a right click
  local at
  at="$(tray_icon)"
  [ -n "$at" ] || fail "no tray icon"
  # shellcheck disable=SC2086
  xdotool mousemove $at
  sleep 0.2
  xdotool click 3
  sleep 0.8
  shot "$1"
  xdotool key Escape
  sleep 0.3
}

# ---- The seeded profile: a finished first start, the window at 820x860 (the wide layout), a picture.
mkdir -p "$gallery"
convert -size 64x48 xc:'#3070c0' "$gallery/picture.png"
cat >"$prefs" <<'JSON'
{"version": 3, "welcome_completed": true,
 "window_dimensions": "{\"x\":0,\"y\":0,\"width\":820,\"height\":860}"}
JSON
chmod 600 "$prefs"

e2e_start_display "$work" 1280x1000
start_app

# The settings page's rows in window coordinates: a column 476 wide, 62 px right of the side panel.
SETTINGS_TAB="110 244"
ENTRY_X=520
NETWORK_LOG_Y=575
LANGUAGE_Y=677
ACCENT_Y=797
WELCOME_AGAIN_Y=792
ACCENT_SWATCH_DEFAULT=B8AA2E
PICKED=3F51B5
PICKED_ARGB=$((0xFF3F51B5))

set_mark
# shellcheck disable=SC2086
click $SETTINGS_TAB
await 'Home tab: HomeTab\.settings' >/dev/null
shot 01-settings-english
pass "the settings page is open"

# ---- 1. German, then Arabic: the window and the tray menu follow at once.
panel_text() {  # the side panel's labels as pixels, to tell one language from another
  import -window "$wid" -crop 180x300+20+20 +repage "$work/panel-$1.png"
}
panel_text en
choose_language() {  # row y in the dialog, language tag, the tray menu's expected line, entry row y
  set_mark
  click $ENTRY_X "$4"
  await 'Route opened: LanguageDialog\.qml' >/dev/null
  sleep 0.5
  click 286 "$1"
  await "Language chosen: $2" >/dev/null
  await "Tray menu: $3\$" 5 >/dev/null
  await 'Route closed: LanguageDialog\.qml' >/dev/null
  await_pref locale "\"$2\""
  sleep 0.5
}
# The dialog lists "System", then the languages by tag: English, Arabic, Czech, German, ... (53 px a row,
# the list as tall as the window leaves beside the title row and the answers).
choose_language 367 de 'Calvane anzeigen \| Beenden' $LANGUAGE_Y
shot 02-settings-german
panel_text de
[ "$(compare -metric AE "$work/panel-en.png" "$work/panel-de.png" null: 2>&1 || true)" != 0 ] ||
  fail "the side panel reads the same in German as in English"
tray_menu_shot 03-tray-menu-german
pass "German: the window's texts and the tray menu changed at once"

# In a left-to-right layout the accent swatch ends its row on the right.
at="$(find_colour $ACCENT_SWATCH_DEFAULT)"
[ -n "$at" ] && [ "${at%% *}" -gt 410 ] || fail "the accent swatch is not on the right in German ($at)"
choose_language 261 ar 'إظهار Calvane \| إنهاء' $LANGUAGE_Y
shot 04-settings-arabic
at="$(find_colour $ACCENT_SWATCH_DEFAULT)"
[ -n "$at" ] && [ "${at%% *}" -lt 410 ] || fail "the accent swatch did not move to the left in Arabic ($at)"
tray_menu_shot 05-tray-menu-arabic
pass "Arabic: the page is laid out right to left and the tray menu follows"

# Back to English; Arabic's rows stand a little higher.
choose_language 208 en 'Show Calvane \| Quit' 670
pass "English again"

# ---- 2. An accent colour: cancelled, it goes back; confirmed, it survives a restart.
open_accent() {
  set_mark
  click $ENTRY_X $ACCENT_Y
  await 'Route opened: AccentColorDialog\.qml' >/dev/null
  sleep 0.6
  # Indigo, the fifth of the palette's first row.
  click 441 303
  await_pref primary_color "$PICKED_ARGB"
  sleep 0.3
}
open_accent
shot 06-accent-picked
[ -n "$(find_colour $PICKED)" ] || fail "the picked colour is not shown while the dialog is open"
set_mark
click 440 664  # Cancel
await 'Route closed: AccentColorDialog\.qml' >/dev/null
await_pref primary_color null
sleep 0.5
shot 07-accent-cancelled
[ -n "$(find_colour $ACCENT_SWATCH_DEFAULT)" ] || fail "the accent swatch did not go back to the default colour"
[ -z "$(find_colour $PICKED)" ] || fail "the cancelled colour is still on screen"
pass "a cancelled accent colour goes back"

open_accent
set_mark
click 514 664  # OK
await 'Route closed: AccentColorDialog\.qml' >/dev/null
sleep 0.5
await_pref primary_color "$PICKED_ARGB"
shot 08-accent-confirmed

kill -TERM "$pid"
wait_exit
start_app
set_mark
# shellcheck disable=SC2086
click $SETTINGS_TAB
await 'Home tab: HomeTab\.settings' >/dev/null
sleep 0.5
shot 09-accent-after-restart
at="$(find_colour $PICKED)"
[ -n "$at" ] && [ "${at%% *}" -gt 600 ] || fail "after a restart the accent swatch does not show the picked colour ($at)"
pass "a confirmed accent colour survives a restart"

# ---- 3. The network log: discovery lines, copied; the info tab: Linux and the port, copied.
set_mark
click $ENTRY_X $NETWORK_LOG_Y
await 'Route opened: NetworkLogPage\.qml' >/dev/null
await 'Network log place: copyLogButton ' 5 >/dev/null
shot 10-network-log
at="$(place copyLogButton)"
[ -n "$at" ] || fail "no place reported for copyLogButton"
set_mark
# shellcheck disable=SC2086
click $at
await 'Notice: Copied to clipboard' >/dev/null
xclip -selection clipboard -o >"$work/log.txt"
grep -Eq '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\] \[UDP\] Starting multicast listener on 41283' "$work/log.txt" ||
  fail "the copied log has no discovery line: $(head -c 300 "$work/log.txt")"
pass "the network log shows discovery lines and copies them ($(wc -l <"$work/log.txt") lines)"
# Its notice stands over the page's bottom edge, where the info tab's buttons end up: let it go.
sleep 4.3

set_mark
click 614 72  # the info tab
await 'Network log place: copyInfoButton ' 5 >/dev/null
shot 11-network-info
# The buttons follow the facts, below the first screen.
set_mark
xdotool mousemove --window "$wid" 410 500 click --repeat 12 --delay 40 5
sleep 0.6
await 'Network log place: copyInfoButton ' 5 >/dev/null
shot 12-network-info-end
at="$(place copyInfoButton)"
[ -n "$at" ] || fail "no place reported for copyInfoButton"
set_mark
# shellcheck disable=SC2086
click $at
await 'Notice: Copied to clipboard' >/dev/null
xclip -selection clipboard -o >"$work/info.txt"
python3 - "$work/info.txt" <<'PY' || fail "the copied info: $(head -c 400 "$work/info.txt")"
import sys
blocks = {b.split("\n", 1)[0]: b.split("\n", 1)[1] for b in open(sys.argv[1]).read().split("\n\n") if "\n" in b}
assert blocks["Port"] == "41283", blocks.get("Port")
assert blocks["OS"].split("\n")[0] == "Linux", blocks.get("OS")
PY
pass "the info tab shows Linux and port 41283 and copies them"
sleep 4.3  # its notice goes, uncovering the settings page's last rows

# ---- 4. "Show welcome again": the welcome pages fade in over the settings.
set_mark
xdotool key --clearmodifiers Escape
await 'Route closed: NetworkLogPage\.qml' >/dev/null
sleep 0.5
xdotool mousemove --window "$wid" $ENTRY_X 500 click --repeat 12 --delay 40 5
sleep 0.8
shot 13-settings-end
# The last section's rows at the end of the page: autostart, keep running, show welcome again, ...
set_mark
click $ENTRY_X $WELCOME_AGAIN_Y
await 'Route opened: WelcomePage\.qml' >/dev/null
# Half-way through its 300 ms fade.
sleep 0.1
import -window root "$out/14-welcome-fading-in.png"
sleep 0.6
shot 15-welcome-again
# Its close button, at the top right of the window.
eval "$(xdotool getwindowgeometry --shell "$wid")"
set_mark
click $((WIDTH - 24)) 27
await 'Route closed: WelcomePage\.qml' >/dev/null
await_pref welcome_completed true
sleep 0.6
shot 16-welcome-closed
pass "Show welcome again fades the welcome pages in; closing them keeps welcome_completed"

# ---- 5. Reset: the application quits, the store is empty and the gallery gone; then the welcome pages.
fingerprint="$(pref fingerprint | tr -d '"')"
[ -n "$fingerprint" ] && [ "$fingerprint" != null ] || fail "no fingerprint in the store before the reset"
set_mark
xdotool mousemove --window "$wid" $ENTRY_X 400 click --repeat 12 --delay 40 4
sleep 0.6
click $ENTRY_X $NETWORK_LOG_Y
await 'Route opened: NetworkLogPage\.qml' >/dev/null
sleep 0.5
click 614 72
xdotool mousemove --window "$wid" 410 500 click --repeat 12 --delay 40 5
sleep 0.6
await 'Network log place: resetButton ' 5 >/dev/null
at="$(place resetButton)"
[ -n "$at" ] || fail "no place reported for resetButton"
set_mark
# shellcheck disable=SC2086
click $at
await 'Route opened: ConfirmDialog\.qml' >/dev/null
sleep 0.5
shot 17-reset-confirm
click 572 524  # OK
await 'Settings reset, quitting' >/dev/null
wait_exit
# The store's files go with their generations; a file written again on the way out holds nothing.
if [ -e "$prefs" ]; then
  python3 -c "import json,sys; sys.exit(0 if json.load(open(sys.argv[1])) == {} else 1)" "$prefs" ||
    fail "the store is not empty after the reset: $(head -c 300 "$prefs")"
fi
if held="$(grep -rlF "$fingerprint" "$data")"; then
  fail "files under $data still hold the old fingerprint after the reset: $held"
fi
[ ! -e "$gallery" ] || fail "the gallery folder is still there after the reset"
pass "reset: the application quit, the store and its generations are gone and the gallery folder too"

start_app
sleep 1
shot 18-after-reset-welcome
[ "$(pref welcome_completed)" != true ] || fail "welcome_completed is set after the reset"
eval "$(xdotool getwindowgeometry --shell "$wid")"
click $((WIDTH - 24)) 27
await_pref welcome_completed true
pass "the start after the reset shows the welcome pages"

echo "screenshots: $out"
