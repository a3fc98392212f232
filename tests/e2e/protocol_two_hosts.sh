#!/usr/bin/env bash
# The peer protocol between two installations on two hosts (network namespaces joined by a veth pair,
# 10.77.0.1 and 10.77.0.2), each with its own HOME and its own virtual 1920x1080 display, driven through
# the headless peer driver: a declined and an approved pairing; a capture that arrives as a PNG of the
# capturer's screen in the requester's gallery folder and gallery list, with the capturer keeping or
# deleting its copy as its setting says; a capture refused without permission (403), while the capturer
# is busy with another session (409) and after the capturer forgot the pairing (401, then the pairing
# flow and a capture that works again); a requester that changes its port, whose next capture still
# arrives, and a capturer that accepts and then goes silent, of which the requester tells its user in
# time; and a capturer without a display, whose failure reaches the requester as a notice.
# Usage: protocol_two_hosts.sh <build dir>. Runs only inside a network namespace of its own.
set -euo pipefail

build="$(cd "$1" && pwd)"
here="$(dirname "$0")"
source "$here/lib/desktop.sh"
e2e_require_isolated
command -v identify >/dev/null || fail "identify (imagemagick) is missing"

source "$here/lib/peers.sh"
peers_begin protocol-e2e
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

peers_make_hosts calvp 10.77.0.1 10.77.0.2

# The Xvfb sockets live in the file system, so a display started here is reachable from either host.
e2e_start_display "$work" 1920x1080 none
display_a="$DISPLAY"
e2e_start_display "$work" 1920x1080 none
display_b="$DISPLAY"
unset DISPLAY

# A gives up on an accepted capture without picture after 4 s (the application waits 120 s).
start_a() {
  DISPLAY="$display_a" QT_QPA_PLATFORM=xcb peer_start a calvpa "$work/home-a" --alias Alpha --port 53317 \
    --capture-wait-ms 4000 "$@"
}
start_b() { DISPLAY="$display_b" QT_QPA_PLATFORM=xcb peer_start b calvpb "$work/home-b" --alias Bravo --port 53318 "$@"; }
start_a
start_b --decision decline
[ "$b_port" = 53318 ] || fail "B listens on $b_port"
B=10.77.0.2:53318
prefs_a="$work/home-a/.local/share/Calvane/preferences.json"

# B's user declines, then approves.
peer_send a pair $B
peer_await b '^event pairing-question alias=Alpha ip=10\.77\.0\.1 answer=off' >/dev/null
peer_await a '^notice error Bravo: Pairing request declined' >/dev/null
peer_await a '^result pair unpaired' >/dev/null
peer_send b decision accept
peer_await b '^result decision' >/dev/null
peer_send a pair $B
peer_await a "^result pair paired fingerprint=$b_fingerprint" >/dev/null
peer_await a '^notice info Paired with Bravo' >/dev/null
peer_send b favourites
peer_await b "^favourite fingerprint=$a_fingerprint ip=10\.77\.0\.1 port=53317 alias=Alpha paired=yes allowCapture=on" >/dev/null
pass "pairing: declined, then approved; each side holds the other as a paired favourite"

# Checks the picture that the last capture brought to A: a PNG of B's whole screen in A's gallery
# folder and in A's stored gallery list, from B's fingerprint. Prints its file name.
check_arrival() {
  local line file
  line="$(peer_await a "^event gallery-added file=[^ ]+\.png fingerprint=$b_fingerprint" 30)"
  file="$(sed -E 's/.* file=([^ ]+) .*/\1/' <<<"$line")"
  [ -f "$a_gallery/$file" ] || fail "$file is not in A's gallery folder"
  [ "$(identify -format '%m %wx%h' "$a_gallery/$file")" = "PNG 1920x1080" ] || fail "$file is no 1920x1080 PNG"
  local list; list="$(dirname "$prefs_a")/gallery_items.jsonl"
  [ -s "$list" ] || fail "A stored no gallery list"
  grep -qF "\"fileName\":\"$file\"" "$list" || fail "$file is not in A's stored gallery list"
  echo "$file"
}
b_pictures() { find "$b_gallery" -maxdepth 1 -name '*.png' 2>/dev/null | wc -l; }

# B does not keep remote captures (the default): its copy is gone once the transfer is over.
peer_send a capture $B
peer_await b '^event capture-job id=[0-9a-f]{32} from=10\.77\.0\.1' >/dev/null
first="$(check_arrival)"
peer_await b '^log \[TCP\] Uploading finished successfully' >/dev/null
sleep 0.3
[ "$(b_pictures)" = 0 ] || fail "B kept its copy although save-remote-captures is off"
peer_send b gallery
peer_await b '^result gallery count=0 ' >/dev/null
pass "capture: $first arrived in A's gallery (PNG 1920x1080); B deleted its copy"

peer_send b set save-remote-captures on
peer_await b '^result set save-remote-captures on' >/dev/null
peer_send a capture $B
second="$(check_arrival)"
[ "$second" != "$first" ] || fail "the second capture replaced the first"
peer_await b '^log \[TCP\] Uploading finished successfully' >/dev/null
[ "$(b_pictures)" = 1 ] || fail "B did not keep its copy with save-remote-captures on"
peer_send b gallery
peer_await b '^result gallery count=1 ' >/dev/null
peer_send a gallery
peer_await a '^result gallery count=2 ' >/dev/null
pass "capture: $second arrived; B kept its copy and its gallery item"

# 403: B withdraws A's permission.
peer_send b allow-capture 10.77.0.1 off
peer_await b '^result allow-capture off' >/dev/null
peer_send a capture $B
peer_await a '^log \[TCP\] Error /CAPTURE Bravo: \[403\] No permission to capture' >/dev/null
peer_await a '^notice error Bravo: Screen capture permission is missing' >/dev/null
peer_send b allow-capture 10.77.0.1 on
peer_await b '^result allow-capture on' >/dev/null
pass "capture without permission: 403 and its notice"

# 409: A holds a receive session open on B; B refuses captures until it is cancelled.
peer_send a hold $B
session="$(peer_await a '^result hold ' | sed -nE 's/^result hold session=([0-9a-f]{32})$/\1/p')"
[ -n "$session" ] || fail "B did not open a session for the held offer"
peer_send a capture $B
peer_await a '^log \[TCP\] Error /CAPTURE Bravo: \[409\] Blocked by another session' >/dev/null
peer_await a '^notice error Bravo: Blocked by another session' >/dev/null
peer_send a release $B "$session"
peer_await a '^result release status=200' >/dev/null
pass "capture while busy: 409 and its notice; the held session is cancelled"

# 401: B forgets the pairing. A's capture is refused, A pairs again 2 s later, and captures again.
peer_send b forget "$a_fingerprint"
peer_await b '^result forget' >/dev/null
peer_send a capture $B
peer_await a '^log \[TCP\] Error /CAPTURE Bravo: \[401\] Unpaired devices' >/dev/null
peer_await a '^notice error Bravo: Devices are not paired' >/dev/null
peer_await a '^log \[TCP\] Sending /PAIR to Bravo, 10\.77\.0\.2' 10 >/dev/null
peer_await b '^event pairing-question alias=Alpha ip=10\.77\.0\.1 answer=on' >/dev/null
peer_await a '^notice info Paired with Bravo' >/dev/null
peer_send a capture $B
third="$(check_arrival)"
pass "capture while unpaired: 401, the pairing flow, then $third arrived"

# A changes its port, as the network settings dialog stores it: the paired B learns the new port from
# A's hello once A listens there, and sends the next picture to it.
peer_send a set port 53327
peer_await a '^result set port listening=53327' >/dev/null
peer_await b '^log \[TCP\] Received /HELLO from Alpha, 10\.77\.0\.1:53327' 10 >/dev/null
deadline=$((SECONDS + 10))
until peer_send b favourites && peer_await b '^result favourites ' >/dev/null &&
  tail -n +$((peer_mark[b] + 1)) "$work/b.out" | grep -q "^favourite fingerprint=$a_fingerprint .* port=53327 "; do
  [ $SECONDS -lt $deadline ] || fail "B's favourite of A kept the old port"
  sleep 0.2
done
peer_send a capture $B
fourth="$(check_arrival)"
pass "port change: B heard A's new port 53327 by its hello, and $fourth arrived there"

# Every picture so far came in time: none of them was given up.
grep -q 'Screen capture failed' "$work/a.out" && fail "A gave up on a capture whose picture arrived"

# B accepts the next capture, then its server stops and no picture ever comes: A names B in a failure
# notice once the wait is over, and not before.
peer_send b capture-job drop
peer_await b '^result capture-job drop' >/dev/null
peer_send a capture $B
peer_await b '^event capture-job id=[0-9a-f]{32} from=10\.77\.0\.1 dropped' >/dev/null
accepted=$SECONDS
peer_send b stop-server
peer_await b '^result stop-server' >/dev/null
peer_await a '^notice error Bravo: Screen capture failed' 10 >/dev/null
waited=$((SECONDS - accepted))
[ $waited -ge 3 ] || fail "A gave up on the capture after ${waited} s, before its wait was over"
pass "silent capturer: A showed 'Bravo: Screen capture failed' after ${waited} s"

# A capturer without a display: the grab fails and the requester hears of it.
peer_stop b
QT_QPA_PLATFORM=offscreen peer_start b calvpb "$work/home-b" --alias Bravo --port 53318
peer_send a capture $B
peer_await b '^event capture-job ' >/dev/null
peer_await b '^log \[TCP\] Sending /NOTIFY:-1 to Alpha, 10\.77\.0\.1' >/dev/null
peer_await a '^notice error Bravo: Screen capture failed' >/dev/null
peer_send a gallery
peer_await a '^result gallery count=4 ' >/dev/null
pass "failed capture: the requester got the failure notice and no picture"

peer_stop a
peer_stop b
pass "both installations stopped"
