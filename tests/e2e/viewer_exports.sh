#!/usr/bin/env bash
# The viewer's exports and the crop editor as a user meets them, on a seeded gallery: Copy puts the
# picture on the clipboard (read back with xclip), Save as writes an identical file through the file
# dialog, File Info shows the pixel size, Edit turns and crops a PNG (the file, the viewer and the
# gallery's cell show the new size, its version rises), a WebP becomes a .jpg, and Share offers the
# file as a file URI.
# Prints the time from the editor's Done to the saved picture shown. Screenshots go to
# <build>/screenshots/viewer/. Usage: viewer_exports.sh <build dir>; only inside a network namespace.
set -euo pipefail

build="$(cd "$1" && pwd)"
app="$build/calvane"
fixtures="$(cd "$(dirname "$0")/../fixtures/viewer" && pwd)"
out="$build/screenshots/viewer"
mkdir -p "$out"
rm -f "$out"/*.png

source "$(dirname "$0")/lib/desktop.sh"
e2e_require_isolated

e2e_begin_home viewer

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

source "$(dirname "$0")/lib/applog.sh"
log_time() { date -d "$(sed -E 's/^([0-9-]+ [0-9:.]+).*/\1/' <<<"$1" | cut -c1-23)" +%s.%N; }
click() {  # x y (window coordinates)
  xdotool mousemove --window "$wid" "$1" "$2"
  sleep 0.15
  xdotool click 1
}
key() { xdotool key --clearmodifiers "$@"; }
shot() { sleep 0.3; import -window root "$out/$1.png"; }
size_of() { identify -format '%wx%h' "$1"; }
colour_at() {  # file x y -> a colour name of the three the fixture uses, or the triple
  convert "$1" -format '%[fx:int(255*p{'"$2,$3"'}.r)] %[fx:int(255*p{'"$2,$3"'}.g)] %[fx:int(255*p{'"$2,$3"'}.b)]' info: |
    awk '{ if ($1 > 200 && $2 < 60 && $3 < 60) print "red"; else if ($3 > 200 && $1 < 60 && $2 < 60) print "blue"; else print $0 }'
}

# ---- The seeded profile: a PNG (left half red, right half blue), a PNG with transparency, a WebP.
mkdir -p "$gallery"
convert -size 800x900 xc:'#ff0000' -size 800x900 xc:'#0000ff' +append "$gallery/shot.png"
convert -size 400x300 xc:'rgba(0,128,0,0.5)' PNG32:"$gallery/alpha.png"
cp "$fixtures/photo.webp" "$gallery/photo.webp"
item() {  # id file seconds-ago
  local time
  time="$(date -u -d "@$(($(date +%s) - $3))" +%Y-%m-%dT%H:%M:%S.000Z)"
  printf '"{\\"id\\":\\"%s\\",\\"fileName\\":\\"%s\\",\\"timestamp\\":\\"%s\\",\\"fingerprint\\":null,\\"alias\\":null,\\"whenDeleted\\":null,\\"version\\":0}"' \
    "$1" "$2" "$time"
}
mkdir -p "$data"
cat >"$prefs" <<JSON
{"version": 3, "welcome_completed": true, "preview_captures": true,
 "window_dimensions": "{\"x\":0,\"y\":0,\"width\":1280,\"height\":800}",
 "gallery_items": [$(item 11111111111111111111111111111111 shot.png 60), $(item 22222222222222222222222222222222 alpha.png 120), $(item 33333333333333333333333333333333 photo.webp 180)]}
JSON
chmod 600 "$prefs"
# The gallery list moves from the seed above into its own journal at the first start.
journal="$data/gallery_items.jsonl"

e2e_start_display "$work" 1280x800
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
xdotool windowmove "$wid" 0 0 windowsize "$wid" 1280 800
sleep 0.5

# ---- The gallery first: its cells stay loaded while the viewer edits their pictures.
set_mark
click 110 96
await 'Home tab: HomeTab\.gallery' >/dev/null
# Cells decode at a width of 500: the 1600x900 picture is 500x281 there. The page may have drawn
# them before its tab was chosen.
mark=0
await 'Thumbnail shown: shot\.png \(500x281\)' >/dev/null
shot 00-gallery
set_mark
click 110 40
await 'Home tab: HomeTab\.capture' >/dev/null

# ---- The viewer over this computer's pictures, through the capture page's own card.
# The capture page is the first tab; its first card is this computer.
sleep 1
shot 01-capture-page
set_mark
click 750 233
await 'Picture shown: Screenshot_' 30 >/dev/null
# The window came back after the capture; the keys go to it once it has the focus again.
xdotool windowactivate --sync "$wid" 2>/dev/null || true
click 640 20
set_mark
key Right
await 'Picture shown: shot\.png' >/dev/null
shot 02-viewer-shot
# The bottom bar of a 1280-wide window: Share, Edit, Move to Trash.
EDIT_Y=715
SHARE_X=555
pass "the viewer shows shot.png"

# ---- Copy: an image on the clipboard, read back.
set_mark
key ctrl+c
await 'Notice: Copied to clipboard' >/dev/null
xclip -selection clipboard -t TARGETS -o | grep -qx 'image/png' || fail "the clipboard offers no image/png"
xclip -selection clipboard -t image/png -o >"$work/clip.png"
[ "$(size_of "$work/clip.png")" = "1600x900" ] || fail "the clipboard image is $(size_of "$work/clip.png")"
pass "Copy put a 1600x900 image on the clipboard"

# ---- Save as: the file dialog, then an identical file.
set_mark
key ctrl+s
# Qt's own dialog under this window manager: it opens with the name field focused and the name selected.
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^Save As$' >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Save As$' >/dev/null 2>&1 || fail "no file dialog"
sleep 0.5
shot 03-save-dialog
key ctrl+a
xdotool type --delay 10 "$work/saved-copy.png"
key Return
await 'Notice: Image saved' >/dev/null
cmp -s "$gallery/shot.png" "$work/saved-copy.png" || fail "the saved copy differs from the picture"
shot 04-image-saved
pass "Save as wrote an identical file and said so"

# ---- File Info: the pixel size.
set_mark
key ctrl+i
await 'Route opened: FileInfoSheet\.qml' >/dev/null
await 'File info: 1600x900 \(' >/dev/null
shot 05-file-info
key Escape
sleep 0.5
pass "File Info shows 1600x900"

# ---- Edit: a quarter turn, then the square shape, then Done.
set_mark
click 640 "$EDIT_Y"
await 'Route opened: ImageEditor\.qml' >/dev/null
sleep 0.6
# The editor's bottom bar on this window: turn, the two flips, then Free, Original, Square.
ROTATE_X=462
SQUARE_X=805
EDITOR_BAR_Y=718
click "$ROTATE_X" "$EDITOR_BAR_Y"
sleep 0.2
click "$SQUARE_X" "$EDITOR_BAR_Y"
sleep 0.3
shot 06-editor
set_mark
edited_mark=$mark
key Return
confirmed="$(await 'Edit confirmed: shot\.png')"
await 'Edit saved: shot\.png' 20 >/dev/null
shown="$(await 'Picture shown: shot\.png' 10)"
shot 07-edited
[ "$(size_of "$gallery/shot.png")" = "900x900" ] || fail "the edited file is $(size_of "$gallery/shot.png")"
# Turned clockwise, the red left half is on top; the square keeps the middle.
[ "$(colour_at "$gallery/shot.png" 450 20)" = red ] || fail "the top of the edited picture is not red"
[ "$(colour_at "$gallery/shot.png" 450 880)" = blue ] || fail "the bottom of the edited picture is not blue"
grep -q '"fileName":"shot.png".*"version":1' "$journal" || fail "the stored item's version did not rise"
awk -v a="$(log_time "$confirmed")" -v b="$(log_time "$shown")" \
  'BEGIN { printf "figure: edit of a 1600x900 PNG, Done to the saved picture shown: %.0f ms\n", (b - a) * 1000 }'
pass "Edit turned and cropped shot.png to 900x900 and raised its version"

# ---- The WebP becomes a .jpg.
set_mark
key Right
await 'Picture shown: alpha\.png' >/dev/null
set_mark
key Right
await 'Picture shown: photo\.webp' >/dev/null
set_mark
click 640 "$EDIT_Y"
await 'Route opened: ImageEditor\.qml' >/dev/null
sleep 0.6
key Return
await 'Edit saved: photo\.jpg' 20 >/dev/null
await 'Picture shown: photo\.jpg' 10 >/dev/null
shot 08-webp-edited
[ ! -e "$gallery/photo.webp" ] || fail "the WebP file is still there"
[ "$(identify -format '%m' "$gallery/photo.jpg")" = JPEG ] || fail "photo.jpg is no JPEG"
grep -q '"fileName":"photo.jpg".*"version":1' "$journal" || fail "the WebP's item is not photo.jpg with version 1"
pass "the WebP became photo.jpg with its version raised"

# ---- Share: the file on the clipboard as a file.
set_mark
click "$SHARE_X" "$EDIT_Y"
await 'Notice: Copied to clipboard' >/dev/null
xclip -selection clipboard -t text/uri-list -o | grep -q "^file://$gallery/photo.jpg" ||
  fail "the clipboard offers no file URI of photo.jpg"
xclip -selection clipboard -t x-special/gnome-copied-files -o | head -n1 | grep -qx copy ||
  fail "the clipboard offers no file-manager copy"
shot 09-shared
pass "Share offered photo.jpg as a file"

# ---- The gallery's cells show the edited pictures: the square shot.png, photo.jpg in place of the WebP.
key Escape
sleep 0.6
set_mark
click 110 96
await 'Home tab: HomeTab\.gallery' >/dev/null
mark=$edited_mark
await 'Thumbnail shown: shot\.png \(500x500\)' >/dev/null
await 'Thumbnail shown: photo\.jpg ' >/dev/null
shot 10-gallery-after-edits
pass "the gallery cells show the edited shot.png at its new square size and photo.jpg"
