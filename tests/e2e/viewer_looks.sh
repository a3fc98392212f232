#!/usr/bin/env bash
# How the viewer, the dialogs and the sheets look: a white and a black picture in the viewer over the
# capture page, wide (1280x800) and compact (600x800), in the light and the dark theme and in Arabic,
# plus the quick options sheet and a delete confirmation. Checks that the viewer's bars keep their
# scrim over a white picture (the close button's corner stays dark) and that the sheet's scrim darkens
# a dark page; the screenshots go to <build>/screenshots/looks/ for a look by eye.
# Usage: viewer_looks.sh <build dir>; only inside a network namespace.
set -euo pipefail

build="$(cd "$1" && pwd)"
app="$build/calvane"
out="$build/screenshots/looks"
mkdir -p "$out"
rm -f "$out"/*.png

source "$(dirname "$0")/lib/desktop.sh"
e2e_require_isolated

e2e_begin_home looks
pid=""

cleanup() {
  local status=$?
  e2e_kill_tracked
  if [ $status -ne 0 ]; then
    echo "---- last application log ----"
    tail -n 40 "$log" 2>/dev/null || true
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
shot() { sleep 0.6; import -window root "$out/$1.png"; }
# The mean brightness (0..255) of a w x h box at x,y of a screenshot.
brightness() { convert "$1" -crop "$4x$5+$2+$3" -colorspace Gray -format '%[fx:int(255*mean)]' info:; }

item() {  # id file seconds-ago
  local time
  time="$(date -u -d "@$(($(date +%s) - $3))" +%Y-%m-%dT%H:%M:%S.000Z)"
  printf '"{\\"id\\":\\"%s\\",\\"fileName\\":\\"%s\\",\\"timestamp\\":\\"%s\\",\\"fingerprint\\":null,\\"alias\\":null,\\"whenDeleted\\":null,\\"version\\":0}"' \
    "$1" "$2" "$time"
}

e2e_start_display "$work" 1280x800

run() {  # name theme locale
  local name="$1" theme="$2" locale="$3"
  rm -rf "$data"
  mkdir -p "$gallery"
  convert -size 1600x1000 xc:white "$gallery/white.png"
  convert -size 1600x1000 xc:black "$gallery/black.png"
  cat >"$prefs" <<JSON
{"version": 3, "welcome_completed": true, "theme_mode": "$theme", "locale": $locale, "close_to_tray": false,
 "preview_captures": true,
 "window_dimensions": "{\"x\":0,\"y\":0,\"width\":1280,\"height\":800}",
 "gallery_items": [$(item 11111111111111111111111111111111 white.png 60), $(item 22222222222222222222222222222222 black.png 120)]}
JSON
  chmod 600 "$prefs"
  : >"$log"
  mark=0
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
  [ -n "$wid" ] || fail "$name: the main window did not appear"
  xdotool windowmove "$wid" 0 0 windowsize "$wid" 1280 800
  sleep 1.5
}

for variant in "light light null 0" "dark dark null 0" "arabic light \"ar\" 1"; do
  read -r name theme locale rtl <<<"$variant"
  run "$name" "$theme" "$locale"
  shot "$name-home-wide"

  # The quick options sheet over the capture page: its scrim darkens the page, never lightens it.
  fab_x=1236
  [ "$rtl" = 1 ] && fab_x=$((220 + 44))
  xdotool mousemove --window "$wid" "$fab_x" 756 click 1
  sleep 0.8
  shot "$name-quick-options"
  before="$(brightness "$out/$name-home-wide.png" 600 40 200 40)"
  after="$(brightness "$out/$name-quick-options.png" 600 40 200 40)"
  [ "$after" -le "$before" ] || fail "$name: the sheet's scrim lightened the page ($before to $after)"
  key Escape
  sleep 0.5

  # The viewer over this computer's own pictures, through the capture page's card for it: the new
  # capture first, then the white and the black picture.
  set_mark
  xdotool mousemove --window "$wid" 750 233 click 1
  await 'Picture shown: Screenshot_' 30
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  xdotool mousemove --window "$wid" 640 400
  next=Right
  [ "$rtl" = 1 ] && next=Left
  set_mark
  key "$next"
  await 'Picture shown: white\.png'
  shot "$name-viewer-white-wide"
  set_mark
  key "$next"
  await 'Picture shown: black\.png'
  shot "$name-viewer-black-wide"
  set_mark
  key "$([ "$next" = Right ] && echo Left || echo Right)"
  await 'Picture shown: white\.png'
  sleep 0.6
  xdotool windowsize "$wid" 600 800
  sleep 1
  shot "$name-viewer-white-compact"
  # Over the white picture the close button's corner stays dark: the bars have their own scrim.
  corner_x=0
  [ "$rtl" = 1 ] && corner_x=544
  corner="$(brightness "$out/$name-viewer-white-compact.png" "$corner_x" 0 56 56)"
  [ "$corner" -lt 150 ] || fail "$name: the viewer's close corner is bright ($corner) over a white picture"
  key Escape
  sleep 0.6
  shot "$name-home-compact"
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  pass "$name: sheet and viewer (white and black picture, wide and compact) shown"
done
