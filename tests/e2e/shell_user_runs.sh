#!/usr/bin/env bash
# The shell as a user meets it, on a virtual display with a window manager that has a tray (icewm):
# first start centred at the default size, the welcome gate, tabs in both layouts, bounds kept over a
# restart, close to the tray and back, Ctrl+Q, SIGTERM, a second start, "/startup", and light and dark
# themes from the seed colour. Screenshots of the main states go to <build>/screenshots/shell/.
# Usage: shell_user_runs.sh <build dir>. Runs only inside a network namespace of its own.
set -euo pipefail

build="$(cd "$1" && pwd)"
app="$build/calvane"
out="$build/screenshots/shell"
mkdir -p "$out"
rm -f "$out"/*.png

source "$(dirname "$0")/lib/desktop.sh"
# Only loopback may exist here: the application must never reach a real network.
e2e_require_isolated

e2e_begin_home shell

cleanup() {
  local status=$?
  e2e_kill_tracked
  if [ $status -ne 0 ]; then
    echo "---- last application log ----"
    tail -n 40 "$work"/app*.log 2>/dev/null || true
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

# A display, then the window manager with its tray.
e2e_start_display "$work" 1280x800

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

visible_window() {  # prints the main window's id when it is mapped
  xdotool search --onlyvisible --name '^Calvane$' 2>/dev/null | head -n1 || true
}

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

geometry() {  # sets X Y WIDTH HEIGHT of the window's client area
  eval "$(xdotool getwindowgeometry --shell "$1")"
}

click_in() {  # window x y [button]
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.15
  xdotool click "${4:-1}"
  sleep 0.35
}

shot() { import -window root "$out/$1.png"; }

pixel() {  # file x y -> "r g b"
  convert "$1" -format '%[fx:int(255*p{'"$2,$3"'}.r)] %[fx:int(255*p{'"$2,$3"'}.g)] %[fx:int(255*p{'"$2,$3"'}.b)]' info:
}

count_log() { grep -c -- "$1" "$log" || true; }

tray_icon() {  # prints "x y" of the tray icon's centre on screen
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

click_tray() {  # [button]
  local pos
  pos="$(tray_icon)"
  [ -n "$pos" ] || fail "no tray icon"
  # shellcheck disable=SC2086
  xdotool mousemove $pos
  sleep 0.2
  xdotool click "${1:-1}"
  sleep 0.5
}

workarea() {  # sets WA_X WA_Y WA_W WA_H
  read -r WA_X WA_Y WA_W WA_H < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{print $1, $2, $3, $4}')
}

# ---- 1. First start: centred at the default size, the welcome pages over the home page.
start_app
wait_log "First frame shown"
wid="$(wait_window)"
geometry "$wid"
[ "$WIDTH" -eq 820 ] && [ "$HEIGHT" -eq 680 ] || fail "first start size ${WIDTH}x${HEIGHT}, expected 820x680"
workarea
cx=$((X + WIDTH / 2)); cy=$((Y + HEIGHT / 2))
wcx=$((WA_X + WA_W / 2)); wcy=$((WA_Y + WA_H / 2))
[ $(( (cx - wcx) * (cx - wcx) )) -le 400 ] || fail "not centred horizontally: $cx vs $wcx"
[ $(( (cy - wcy) * (cy - wcy) )) -le 1600 ] || fail "not centred vertically: $cy vs $wcy"
pass "first start opens centred at 820x680"
sleep 0.5
shot 01-first-start-welcome

# The welcome pages' close button (top right) finishes them once; the home page lies below.
click_in "$wid" $((WIDTH - 24)) 28
sleep 0.8
python3 -c "import json,sys; sys.exit(0 if json.load(open('$prefs')).get('welcome_completed') is True else 1)" ||
  fail "welcome_completed not stored"
shot 02-home-wide-light
pass "welcome finished and stored"

# ---- 2. Wide layout: the side panel switches every tab.
entry_y() { case $1 in 0|1|2) echo $((12 + 56 * $1 + 28));; 3) echo $((12 + 56 * 3 + 36 + 28));; 4) echo $((12 + 56 * 4 + 36 + 28));; esac; }
names=(capture gallery devices settings about)
for i in 1 2 3 4 0; do
  before=$(count_log "Home tab: HomeTab.${names[$i]}")
  click_in "$wid" 110 "$(entry_y $i)"
  after=$(count_log "Home tab: HomeTab.${names[$i]}")
  [ "$after" -gt "$before" ] || fail "wide layout: ${names[$i]} not selected"
  [ "$i" -eq 4 ] && shot 03-wide-about-tab
done
pass "wide layout switches all five tabs"

# ---- 3. Narrow layout below 700: bottom bar and drawer.
xdotool windowsize "$wid" 600 680
sleep 0.8
geometry "$wid"
[ "$WIDTH" -eq 600 ] || fail "window did not narrow (${WIDTH})"
for i in 1 2 0; do
  before=$(count_log "Home tab: HomeTab.${names[$i]}")
  click_in "$wid" $(( 600 * (2 * i + 1) / 6 )) $((HEIGHT - 40))
  after=$(count_log "Home tab: HomeTab.${names[$i]}")
  [ "$after" -gt "$before" ] || fail "narrow layout: ${names[$i]} not selected"
  [ "$i" -eq 1 ] && shot 04-compact-gallery-tab
done
click_in "$wid" 24 28
sleep 0.5
shot 05-compact-drawer
xdotool key Escape
# The drawer's modal layer takes clicks until it has closed.
sleep 1
# The capture tab's floating button opens the quick options.
click_in "$wid" $((600 - 16 - 28)) $((HEIGHT - 80 - 16 - 28))
sleep 0.6
shot 06-compact-quick-options
xdotool key Escape
sleep 0.4
pass "narrow layout switches tabs through the bottom bar"

# ---- 4. Bounds survive a restart; Ctrl+Q exits 0 and announces the exit once.
xdotool windowmove "$wid" 140 90
sleep 1.2
geometry "$wid"
moved_x=$X; moved_y=$Y
python3 -c "import json; d=json.loads(json.load(open('$prefs'))['window_dimensions']); assert d['width']==600, d" ||
  fail "bounds not stored"
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+q
wait_exit 0
[ "$(count_log 'Exit announcement')" -eq 1 ] || fail "Ctrl+Q: exit announcement not sent exactly once"
pass "Ctrl+Q exits 0 with one exit announcement"

start_app
wait_log "First frame shown"
wid="$(wait_window)"
geometry "$wid"
[ "$WIDTH" -eq 600 ] && [ "$HEIGHT" -eq 680 ] || fail "restart size ${WIDTH}x${HEIGHT}, expected 600x680"
[ "$X" -eq "$moved_x" ] && [ "$Y" -eq "$moved_y" ] || fail "restart at $X,$Y, expected $moved_x,$moved_y"
pass "bounds survive a restart"

# ---- 5. Closing hides to the tray; the tray brings the window back.
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
wait_hidden
kill -0 "$app_pid" || fail "closing ended the application"
shot 07-closed-to-tray
click_tray 1
wid="$(wait_window)"
pass "close hides to the tray and the tray icon shows the window again"

# ---- 6. A second start brings the first window forward and ends with 0.
xdotool key --clearmodifiers alt+F4
wait_hidden
first_pid=$app_pid
first_log=$log
start_app
second_pid=$app_pid
deadline=$((SECONDS + 8))
while kill -0 "$second_pid" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "second start did not end"
  sleep 0.1
done
status=0; wait "$second_pid" || status=$?
[ "$status" -eq 0 ] || fail "second start ended with $status"
grep -q "already running" "$log" || fail "second start did not hand over"
app_pid=$first_pid; log=$first_log
wid="$(wait_window)"
pass "a second start shows the first window and exits 0"

# ---- 7. SIGTERM exits 0 and announces the exit once.
kill -TERM "$app_pid"
wait_exit 0
[ "$(count_log 'Exit announcement')" -eq 1 ] || fail "SIGTERM: exit announcement not sent exactly once"
pass "SIGTERM exits 0 with one exit announcement"

# ---- 8. "/startup" starts in the tray; Quit from the tray menu ends it.
start_app /startup
wait_log "First frame shown"
sleep 1
[ -z "$(visible_window)" ] || fail "/startup showed the window"
[ -n "$(tray_icon)" ] || fail "/startup: no tray icon"
shot 08-startup-in-tray
click_tray 1
wid="$(wait_window)"
pass "/startup starts in the tray and the tray opens the window"
click_tray 3
xdotool key Down Down Return
wait_exit 0
pass "Quit from the tray menu exits 0"

# ---- 9. Themes follow the seed colour, light and dark.
set_theme() {  # mode argb
  python3 - "$prefs" "$1" "$2" <<'PY'
import json, sys
path, mode, color = sys.argv[1], sys.argv[2], int(sys.argv[3], 16)
data = json.load(open(path))
data["theme_mode"] = mode
data["primary_color"] = color
data["window_dimensions"] = json.dumps({"x": 200, "y": 40, "width": 820, "height": 680})
json.dump(data, open(path, "w"), indent=4)
PY
}
theme_run() {  # name mode argb -> sets FAB and BG pixel values
  set_theme "$2" "$3"
  start_app
  wait_log "First frame shown"
  wid="$(wait_window)"
  sleep 1
  geometry "$wid"
  shot "$1"
  FAB=($(pixel "$out/$1.png" $((X + WIDTH - 16 - 28)) $((Y + HEIGHT - 16 - 28))))
  # The page's background below the device list: the list's rows move while its first scan runs.
  BG=($(pixel "$out/$1.png" $((X + 400)) $((Y + HEIGHT - 100))))
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+q
  wait_exit 0
}
theme_run 09-theme-light-blue-seed light FF2E6CB8
light_fab=("${FAB[@]}"); light_bg=("${BG[@]}")
theme_run 10-theme-dark-blue-seed dark FF2E6CB8
dark_fab=("${FAB[@]}"); dark_bg=("${BG[@]}")
theme_run 11-theme-light-default-seed light FFB8AA2E
olive_fab=("${FAB[@]}")
[ "${light_bg[0]}" -gt 200 ] || fail "light theme background is not light (${light_bg[*]})"
[ "${dark_bg[0]}" -lt 60 ] || fail "dark theme background is not dark (${dark_bg[*]})"
[ "${light_fab[2]}" -gt "${light_fab[0]}" ] || fail "blue seed: light primary not blue (${light_fab[*]})"
[ "${dark_fab[2]}" -gt "${dark_fab[0]}" ] || fail "blue seed: dark primary not blue (${dark_fab[*]})"
[ "${olive_fab[0]}" -gt "${olive_fab[2]}" ] || fail "default seed: primary not olive (${olive_fab[*]})"
[ "${light_fab[*]}" != "${dark_fab[*]}" ] || fail "light and dark primaries are the same"
pass "light and dark themes follow the seed colour"

echo "screenshots: $out"
