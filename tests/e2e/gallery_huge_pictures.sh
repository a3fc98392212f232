#!/usr/bin/env bash
# Pictures that would take more memory than any picture may: a banded PNG of 82 bytes that declares
# 50000x50000 pixels, and a complete banded 16000x16000 one (a gigabyte of pixels in well under a
# megabyte), left in the gallery folder with no gallery item, beside one ordinary picture. The
# application starts, the start-up repair records them and the application stays up; the gallery tab,
# built at its first visit, shows the huge ones as broken cells and the ordinary one as its picture,
# with the process's peak memory far below either's pixels.
# A screenshot goes to <build>/screenshots/gallery-huge/. Usage: gallery_huge_pictures.sh <build dir>.
# Only inside a network namespace.
set -euo pipefail

build="$(cd "$1" && pwd)"
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$build/screenshots/gallery-huge"
mkdir -p "$out"
rm -f "$out"/*.png

source "$(dirname "$0")/lib/desktop.sh"
source "$(dirname "$0")/lib/applog.sh"
e2e_require_isolated

e2e_begin_home gallery-huge
pid=""

cleanup() {
  local status=$?
  e2e_kill_tracked
  if [ $status -ne 0 ]; then
    echo "---- last application log ----"
    tail -n 40 "$log" 2>/dev/null || true
  fi
  [ -n "${CALVANE_KEEP_WORK:-}" ] && echo "work kept in $work" || rm -rf "$work"
  exit $status
}
trap cleanup EXIT

e2e_start_display "$work" 1280x800 none

mkdir -p "$gallery"
cp "$root/tests/fixtures/pictures/declares-50000x50000.png" "$gallery/"
convert -size 320x180 xc:'#2980b9' "$gallery/ordinary.png"
python3 - "$gallery/banded-16000.png" "$prefs" <<'PY'
import json, os, struct, sys, zlib
path, prefs = sys.argv[1], sys.argv[2]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
# Black RGB rows (Sub filter), one band deflated once and repeated: a full flush leaves the next band
# nothing to refer back to, so the bands join into one sound zlib stream, each in its own IDAT.
side, bands = 16000, 32
row = b"\x01" + bytes(side * 3)
rows = side // bands
deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
band = b"".join(deflate.compress(row) for _ in range(rows)) + deflate.flush(zlib.Z_FULL_FLUSH)
adler = 1
for _ in range(side):
    adler = zlib.adler32(row, adler)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", b"\x78\x01" + band) + b"".join(chunk(b"IDAT", band) for _ in range(bands - 1))
png += chunk(b"IDAT", b"\x03\x00" + struct.pack(">I", adler)) + chunk(b"IEND", b"")
open(path, "wb").write(png)
store = {"version": 3, "welcome_completed": True,
         "window_dimensions": json.dumps({"x": 0, "y": 0, "width": 1280, "height": 800})}
json.dump(store, open(prefs, "w"))
os.chmod(prefs, 0o600)
PY
[ "$(stat -c %s "$gallery/banded-16000.png")" -lt 1000000 ] || fail "the banded picture should be under a megabyte"

"$build/calvane" -v >"$log" 2>&1 &
pid=$!
e2e_track "$pid"
await 'First frame shown' 30 >/dev/null
await 'Recorded the picture banded-16000.png' 5 >/dev/null
await 'Recorded the picture declares-50000x50000.png' 5 >/dev/null
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the application ended after recording the huge pictures"
pass "the start-up records the huge pictures and the application stays up"

wid=""
for _ in $(seq 100); do
  wid="$(xdotool search --onlyvisible --name '^Calvane$' 2>/dev/null | head -n1 || true)"
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no main window"
set_mark
xdotool mousemove --window "$wid" 110 96
sleep 0.15
xdotool click 1
await 'Home tab: HomeTab.gallery' >/dev/null
await 'Thumbnail broken: banded-16000.png' 30 >/dev/null
await 'Thumbnail broken: declares-50000x50000.png' 15 >/dev/null
await 'Thumbnail shown: ordinary.png' 15 >/dev/null
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the application ended with the gallery tab shown"
import -window root "$out/01-gallery-with-huge-pictures.png"
# A decode of either picture would take 1 GB or 10 GB; the application as a whole stays far below.
peak_kib="$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$pid/status")"
[ -n "$peak_kib" ] || fail "no peak memory for the application"
[ "$peak_kib" -lt $((768 * 1024)) ] || fail "the application's memory peaked at $((peak_kib / 1024)) MiB"
grep -q 'Picture not decoded: .*declares-50000x50000.png' "$log" || fail "the refused picture was not logged"
pass "the gallery tab shows both huge pictures as broken cells and the ordinary one, and the application stays up (peak $((peak_kib / 1024)) MiB)"
