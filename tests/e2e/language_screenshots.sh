#!/usr/bin/env bash
# The home shell in Arabic (right to left), Japanese and German, in the wide and the compact layout, on a
# virtual display with a window manager. Each run checks that the start used the stored "locale"; the
# screenshots go to <build>/screenshots/languages/ for a look by eye at mirroring and at clipped or
# overflowing labels.
# Usage: language_screenshots.sh <build dir>. Runs only inside a network namespace of its own.
set -euo pipefail

build="$(cd "$1" && pwd)"
app="$build/calvane"
out="$build/screenshots/languages"
mkdir -p "$out"
rm -f "$out"/*.png

source "$(dirname "$0")/lib/desktop.sh"
e2e_require_isolated

work="$(mktemp -d /tmp/calvane-lang-e2e.XXXXXX)"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
app_pid=""

cleanup() {
  local status=$?
  e2e_kill_tracked
  if [ $status -ne 0 ]; then
    echo "---- last application log ----"
    tail -n 40 "$work"/*.log 2>/dev/null || true
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

e2e_start_display "$work" 1280x800

visible_window() { xdotool search --onlyvisible --name '^Calvane$' 2>/dev/null | head -n1 || true; }

for tag in ar ja de; do
  export HOME="$work/home-$tag"
  prefs="$HOME/.local/share/Calvane"
  mkdir -p "$prefs"
  # A store as a finished first start leaves it, with the language chosen and a wide window.
  cat >"$prefs/preferences.json" <<JSON
{"version": 3, "welcome_completed": true, "locale": "$tag", "close_to_tray": false,
 "window_dimensions": "{\"x\":140,\"y\":40,\"width\":1000,\"height\":680}"}
JSON
  chmod 600 "$prefs/preferences.json"
  log="$work/app-$tag.log"
  "$app" -v >"$log" 2>&1 &
  app_pid=$!
  e2e_track "$app_pid"
  deadline=$((SECONDS + 20))
  until grep -q "First frame shown" "$log"; do
    [ $SECONDS -lt $deadline ] || fail "$tag: no first frame"
    kill -0 "$app_pid" 2>/dev/null || fail "$tag: application ended"
    sleep 0.1
  done
  grep -q "language $tag" "$log" || fail "$tag: the stored language was not used at start"
  wid=""
  deadline=$((SECONDS + 15))
  while [ -z "$wid" ]; do
    [ $SECONDS -lt $deadline ] || fail "$tag: no window"
    wid="$(visible_window)"
    sleep 0.1
  done
  sleep 1.2
  import -window "$wid" "$out/$tag-wide.png"
  xdotool windowsize "$wid" 600 680
  sleep 1.2
  import -window "$wid" "$out/$tag-compact.png"

  kill -TERM "$app_pid"
  wait "$app_pid" || true
  pass "$tag: home shell shown in the stored language, wide and compact"
done
