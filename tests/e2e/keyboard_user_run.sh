#!/usr/bin/env bash
# A user without a mouse, from the first start on: only keys reach the window (xdotool key, never the
# pointer). The welcome pages are turned with Next and closed; the capture page's card for this
# computer takes a picture, which the viewer shows; the side navigation opens the gallery, whose
# picture opens in the viewer; Edit opens the crop editor, where Shift with the arrows resizes the
# crop frame and the arrows move it; Return saves the cropped picture; the settings tab's theme entry
# changes the theme. Each stop is waited for through the "Keyboard at:" log line as a user waits to
# see the ring. Screenshots go to <build>/screenshots/keyboard/.
# Usage: keyboard_user_run.sh <build dir>; only inside a network namespace.
set -euo pipefail

build="$(cd "$1" && pwd)"
app="$build/calvane"
out="$build/screenshots/keyboard"
mkdir -p "$out"
rm -f "$out"/*.png

source "$(dirname "$0")/lib/desktop.sh"
e2e_require_isolated
command -v xdotool >/dev/null || fail "xdotool is missing"
command -v identify >/dev/null || fail "identify (imagemagick) is missing"

e2e_begin_home keyboard
pid=""

cleanup() {
  local status=$?
  e2e_kill_tracked
  if [ $status -ne 0 ]; then
    echo "---- last application log ----"
    grep -v 'Requesting' "$log" 2>/dev/null | tail -n 40 || true
  fi
  [ -n "${CALVANE_KEEP_WORK:-}" ] || rm -rf "$work"
  exit $status
}
trap cleanup EXIT

mark=0
set_mark() { mark=$(wc -l <"$log"); }
await() {  # regex [seconds]
  local deadline=$((SECONDS + ${2:-15}))
  while ! tail -n +$((mark + 1)) "$log" | grep -qE -- "$1"; do
    [ $SECONDS -lt $deadline ] || fail "the log never showed '$1'"
    kill -0 "$pid" 2>/dev/null || fail "the application ended while waiting for '$1'"
    sleep 0.05
  done
}
key() { xdotool key --clearmodifiers "$@"; }
shot() { sleep 0.5; import -window root "$out/$1.png"; }
# The name of the item the keyboard is on, from the last "Keyboard at:" line.
focused() { grep -oE 'Keyboard at: [A-Za-z0-9_]+' "$log" | tail -n1 | sed 's/Keyboard at: //'; }
# Presses Tab (or the given key) until the keyboard is on the named control, at most 40 times.
tab_to() {  # name [key]
  local name="$1" step="${2:-Tab}" seen
  for _ in $(seq 40); do
    [ "$(focused)" = "$name" ] && return 0
    seen=$(grep -c 'Keyboard at:' "$log" || true)
    key "$step"
    for _ in $(seq 40); do
      [ "$(grep -c 'Keyboard at:' "$log" || true)" != "$seen" ] && break
      sleep 0.025
    done
  done
  fail "Tab never reached $name (last: $(focused))"
}

e2e_start_display "$work" 1280x800
mkdir -p "$gallery"
# The store of a first start (no version: the welcome pages show), with the window's place.
cat >"$prefs" <<JSON
{"theme_mode": "light", "close_to_tray": false, "preview_captures": true,
 "window_dimensions": "{\"x\":0,\"y\":0,\"width\":1280,\"height\":800}"}
JSON
chmod 600 "$prefs"
"$app" -v >"$log" 2>&1 &
pid=$!
e2e_track "$pid"
await 'First frame shown' 60
wid=""
for _ in $(seq 150); do
  wid="$(xdotool search --onlyvisible --name '^Calvane$' 2>/dev/null | head -n1 || true)"
  [ -z "$wid" ] || break
  sleep 0.1
done
[ -n "$wid" ] || fail "the main window did not appear"
xdotool windowmove "$wid" 0 0 windowsize "$wid" 1280 800
xdotool windowfocus --sync "$wid" 2>/dev/null || true
start=$SECONDS
sleep 1

# ---- 1. The welcome pages: Next twice, then "Get started".
tab_to welcomeMainButton
shot 01-welcome
for _ in 1 2 3; do
  key Return
  sleep 0.8
done
deadline=$((SECONDS + 10))
until grep -qE '"welcome_completed": *true' "$prefs" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "the welcome pages did not end"
  sleep 0.1
done
pass "the welcome pages by keyboard"

# ---- 2. A picture of this computer from the capture page's card; the viewer shows it.
sleep 0.6
tab_to thisDeviceCard
shot 02-capture-page
set_mark
key Return
await 'Picture shown: Screenshot_' 30
shot 03-viewer-after-capture
set_mark
key Escape
await 'Route closed: ImageViewer\.qml' 10
pass "a capture by keyboard, shown in the viewer"

# ---- 3. The gallery through the side navigation; its picture opens with Return.
sleep 0.5
tab_to drawerEntry0
key Down
tab_to drawerEntry1 Down
set_mark
key Return
await 'Home tab: HomeTab\.gallery' 10
sleep 0.8
tab_to galleryCell
shot 04-gallery
set_mark
key Return
await 'Picture shown: Screenshot_' 15
pass "the gallery's picture opened by keyboard"

# ---- 4. Edit: the crop frame by arrows, Return saves.
file="$(find "$gallery" -name 'Screenshot_*.png' | head -n1)"
[ -n "$file" ] || fail "no capture in the gallery folder"
read -r w0 h0 <<<"$(identify -format '%w %h' "$file")"
tab_to viewerEdit
set_mark
key Return
await 'Route opened: ImageEditor\.qml' 10
sleep 0.6
tab_to editorCropBox
for _ in $(seq 12); do key shift+Left; done
for _ in $(seq 8); do key shift+Up; done
for _ in $(seq 4); do key Right Down; done
shot 05-editor-cropped
set_mark
key Return
await 'Route closed: ImageEditor\.qml' 10
deadline=$((SECONDS + 20))
while :; do
  read -r w1 h1 <<<"$(identify -format '%w %h' "$file" 2>/dev/null || echo "$w0 $h0")"
  [ "$w1" -lt "$w0" ] && [ "$h1" -lt "$h0" ] && break
  [ $SECONDS -lt $deadline ] || fail "the cropped picture was not saved (${w0}x$h0, now ${w1}x$h1)"
  sleep 0.2
done
shot 06-viewer-cropped
pass "cropped by arrow keys and saved: ${w0}x$h0 to ${w1}x$h1"

# ---- 5. The settings tab's theme, by keyboard.
set_mark
key Escape
await 'Route closed: ImageViewer\.qml' 10
sleep 0.5
tab_to drawerEntry1
tab_to drawerEntry3 Down
set_mark
key Return
await 'Home tab: HomeTab\.settings' 10
sleep 0.8
tab_to themeEntry
key Return
deadline=$((SECONDS + 10))
until grep -qE '"theme_mode": *"(system|dark)"' "$prefs" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "the theme did not change: $(grep -o '"theme_mode": *"[a-z]*"' "$prefs" || true)"
  sleep 0.1
done
shot 07-settings-theme
pass "the theme changed by keyboard, the whole run in $((SECONDS - start)) s"

kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
