#!/usr/bin/env bash
# What a new user met around the shell's start: a SIGTERM during start-up ends with status 0; a
# second start while the first one holds the store but does not answer says so in a small window;
# on a desktop without a tray the close button minimises instead of hiding the window for good; the
# tray's left click hides a window that lies in front and brings forward one that lies behind
# another. Screenshots go to <build>/screenshots/start/.
# Usage: shell_start_faults.sh <build dir>. Runs only inside a network namespace of its own.
set -euo pipefail

build="$(cd "$1" && pwd)"
app="$build/calvane"
out="$build/screenshots/start"
mkdir -p "$out"
rm -f "$out"/*.png

source "$(dirname "$0")/lib/desktop.sh"
e2e_require_isolated

e2e_begin_home start
mkdir -p "$data"
# The welcome pages are done: the home page opens at once.
echo '{"welcome_completed": true}' >"$HOME/.local/share/Calvane/preferences.json"

cleanup() {
  local status=$?
  e2e_kill_tracked
  [ -n "${stopped_pid:-}" ] && kill -CONT "$stopped_pid" 2>/dev/null || true
  if [ $status -ne 0 ]; then
    echo "---- last application logs ----"
    tail -n 30 "$log" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

run=0
app_pid=""
log=""
start_app() {
  run=$((run + 1))
  log="$work/app$run.log"
  "$app" -v "$@" >"$log" 2>&1 &
  app_pid=$!
  e2e_track "$app_pid"
}
wait_log() {  # pattern [seconds]
  local deadline=$((SECONDS + ${2:-20}))
  until grep -q -- "$1" "$log"; do
    [ $SECONDS -lt $deadline ] || fail "log never showed '$1'"
    kill -0 "$app_pid" 2>/dev/null || fail "application ended while waiting for '$1'"
    sleep 0.1
  done
}
wait_exit() {  # expected status
  local deadline=$((SECONDS + 10))
  while kill -0 "$app_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "application did not end"
    sleep 0.1
  done
  local status=0
  wait "$app_pid" || status=$?
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}
visible_window() { xdotool search --onlyvisible --name '^Calvane$' 2>/dev/null | head -n1 || true; }
wait_window() {
  local deadline=$((SECONDS + 15)) wid=""
  while [ -z "$wid" ]; do
    [ $SECONDS -lt $deadline ] || fail "main window did not appear"
    wid="$(visible_window)"
    sleep 0.1
  done
  echo "$wid"
}
wait_hidden() {
  local deadline=$((SECONDS + 10))
  while [ -n "$(visible_window)" ]; do
    [ $SECONDS -lt $deadline ] || fail "main window did not hide"
    sleep 0.1
  done
}
shot() { import -window root "$out/$1.png"; }
top_window() {  # the topmost client window, in decimal
  local last
  last="$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/.*, //')"
  printf '%d\n' "$last"
}
tray_icon() {  # "x y" of the tray icon's centre on screen
  local id
  for id in $(xdotool search --classname '^calvane$' 2>/dev/null); do
    local info w h x y
    info="$(xwininfo -id "$id" 2>/dev/null)" || continue
    w=$(awk '/Width:/ {print $2}' <<<"$info"); h=$(awk '/Height:/ {print $2}' <<<"$info")
    x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info"); y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
    if [ "$w" -le 48 ] && [ "$h" -le 48 ] && [ "$w" -ge 8 ] && [ "$y" -ge 700 ]; then
      echo "$((x + w / 2)) $((y + h / 2))"
      return
    fi
  done
}
click_tray() {
  local pos
  pos="$(tray_icon)"
  [ -n "$pos" ] || fail "no tray icon"
  # shellcheck disable=SC2086
  xdotool mousemove $pos
  sleep 0.2
  xdotool click 1
  sleep 0.6
}

# ---- 1. A desktop whose window manager has no tray (icewm without its task bar).
mkdir -p "$work/icewm-notray"
printf 'ShowTaskBar=0\n' >"$work/icewm-notray/preferences"
ICEWM_PRIVCFG="$work/icewm-notray" e2e_start_display "$work" 1280x800
start_app
wait_log "First frame shown"
wid="$(wait_window)"
sleep 1
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
sleep 1.2
kill -0 "$app_pid" || fail "closing ended the application"
wait_log "No system tray: the window is minimised instead of hidden" 5
state="$(xprop -id "$wid" WM_STATE 2>/dev/null || true)"
grep -q "Iconic" <<<"$state" || fail "without a tray the closed window is not minimised ($state)"
shot 01-no-tray-closed-minimised
pass "without a tray, closing minimises the window"

# ---- 2. SIGTERM during start-up: before the window, and before the first frame's work (a signal
# before main runs cannot be taken by anyone).
kill -TERM "$app_pid"
wait_exit 0
# The first line the start-up writes: the store is open, no window exists yet.
start_app
wait_log "Preferences ready"
kill -TERM "$app_pid"
wait_exit 0
start_app
wait_log "Started as"
kill -TERM "$app_pid"
wait_exit 0
pass "SIGTERM during start-up ends with status 0"

# ---- 3. A second start while the first holds the store but does not answer.
start_app
wait_log "First frame shown"
first_pid=$app_pid
kill -STOP "$first_pid"
stopped_pid=$first_pid
start_app
wait_log "Notice: Calvane is already running but does not respond" 15
second_pid=$app_pid
box=""
deadline=$((SECONDS + 10))
while [ -z "$box" ]; do
  [ $SECONDS -lt $deadline ] || fail "no window tells that the first instance does not respond"
  box="$(xdotool search --onlyvisible --pid "$second_pid" 2>/dev/null | head -n1 || true)"
  sleep 0.1
done
sleep 0.5
shot 02-second-start-not-responding
# The notice has the keyboard: Return presses its only button.
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key --clearmodifiers Return
app_pid=$second_pid
wait_exit 0
kill -CONT "$first_pid"
stopped_pid=""
app_pid=$first_pid
kill -TERM "$app_pid"
wait_exit 0
pass "a second start tells that the first instance does not respond"
e2e_kill_tracked
e2e_pids=()
sleep 0.5

# ---- 4. With a tray: the left click hides a window in front and brings one behind forward.
e2e_start_display "$work" 1280x800
start_app
wait_log "First frame shown"
wid="$(wait_window)"
xdotool windowactivate --sync "$wid" 2>/dev/null || true
sleep 0.5
[ "$(top_window)" -eq "$wid" ] || fail "the window did not open in front"
click_tray
wait_hidden
pass "the tray's click hides the window in front"
click_tray
wid="$(wait_window)"
sleep 0.5
xmessage -geometry 900x700+0+0 "in front of Calvane" &
e2e_track $!
deadline=$((SECONDS + 10))
until [ "$(top_window)" -ne "$wid" ]; do
  [ $SECONDS -lt $deadline ] || fail "the other window did not come in front"
  sleep 0.1
done
sleep 0.3
click_tray
[ -n "$(visible_window)" ] || fail "the tray's click hid a window that lay behind another"
deadline=$((SECONDS + 5))
until [ "$(top_window)" -eq "$wid" ]; do
  [ $SECONDS -lt $deadline ] || fail "the tray's click did not bring the window forward"
  sleep 0.1
done
shot 03-tray-brought-forward
pass "the tray's click brings a covered window forward"
kill -TERM "$app_pid"
wait_exit 0
