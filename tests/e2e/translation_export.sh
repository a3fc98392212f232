#!/usr/bin/env bash
# "Edit translation" as a user meets it: with Japanese chosen, the language dialog's pencil opens the
# system's save dialog in the home folder with "<app name> (ja).json"; a path typed into it and Enter
# write the Japanese texts there, byte for byte the bundled table, and the log says where. Screenshots
# go to <build>/screenshots/translation-export/.
# Usage: translation_export.sh <build dir>. Runs only inside a network namespace of its own.
set -euo pipefail

build="$(cd "$1" && pwd)"
app="$build/calvane"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
out="$build/screenshots/translation-export"
mkdir -p "$out"
rm -f "$out"/*.png

source "$(dirname "$0")/lib/desktop.sh"
e2e_require_isolated
command -v xdotool >/dev/null || fail "xdotool is missing"

e2e_begin_home translation-export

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

source "$(dirname "$0")/lib/applog.sh"
click() {  # x y (window coordinates)
  xdotool mousemove --window "$wid" "$1" "$2"
  sleep 0.15
  xdotool click 1
}
key() { xdotool key --clearmodifiers "$@"; }
shot() { sleep 0.3; import -window root "$out/$1.png"; }

mkdir -p "$data"
cat >"$prefs" <<'JSON'
{"version": 3, "welcome_completed": true, "locale": "ja",
 "window_dimensions": "{\"x\":0,\"y\":0,\"width\":820,\"height\":860}"}
JSON
chmod 600 "$prefs"

e2e_start_display "$work" 1280x1000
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

# The settings tab of the side panel, then the language row (Japanese rows stand as English ones).
set_mark
click 110 244
await 'Home tab: HomeTab\.settings' >/dev/null
sleep 0.5
shot 01-settings-japanese
set_mark
click 520 677
await 'Route opened: LanguageDialog\.qml' >/dev/null
sleep 0.6
shot 02-language-dialog
# The pencil ends the dialog's title row.
set_mark
click 300 84
dialog=""
for _ in $(seq 100); do
  dialog="$(xdotool search --onlyvisible --class '^calvane$' 2>/dev/null | while read -r id; do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" != "Calvane" ] && echo "$id"; done | head -n1 || true)"
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "no save dialog"
sleep 0.6
shot 03-save-dialog
# Enter at once takes the suggestion: the product name and the tag, in the folder the dialog opened in.
name="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1], encoding="utf-8"))["appName"])' "$source_dir/assets/i18n/ja.json") (ja).json"
key Return
await "Translation exported: $(sed 's/[][().*+?^$|\\]/\\&/g' <<<"$HOME/$name")\$" >/dev/null
cmp -s "$source_dir/assets/i18n/ja.json" "$HOME/$name" || fail "the suggested file is not the Japanese table"
pass "the save dialog opened in the home folder suggesting \"$name\", and Enter wrote it"

# A path typed into another existing folder.
target="$HOME/exports/mine.json"
mkdir -p "$(dirname "$target")"
set_mark
click 300 84
sleep 1.5
shot 04-save-dialog-again
key ctrl+a
xdotool type --delay 10 "$target"
key Return
await "Translation exported: $target" >/dev/null
cmp -s "$source_dir/assets/i18n/ja.json" "$target" || fail "the file at the typed path is not the Japanese table"
python3 -c 'import json, sys; json.load(open(sys.argv[1], encoding="utf-8"))' "$target" || fail "the file is no JSON"
shot 05-exported
pass "the Japanese texts were written to the typed path"
