#!/usr/bin/env bash
# Capture on a Wayland desktop (lib/wayland.sh: headless sway with Xwayland, the desktop portal with its
# wlroots and GTK backends, pipewire, a session bus of its own, run as an unprivileged user with a
# private /tmp) that shows a native Wayland window painted red|blue and an Xwayland window painted
# green|yellow. A paired peer on another host asks for screen captures of an installation started
# natively on Wayland and of one started through Xwayland: both pictures show all four colours and the
# portal's shared picture file is gone afterwards. Window mode, and a Wayland installation whose session
# bus has no portal, answer with the failure notice and its reason, never with a picture.
# Usage: capture_wayland.sh <build dir>. Runs only inside a network namespace of its own.
set -euo pipefail

build="$(cd "$1" && pwd)"
here="$(dirname "$0")"
source "$here/lib/desktop.sh"
e2e_require_isolated
source "$here/lib/peers.sh"
source "$here/lib/wayland.sh"

missing="$(wayland_missing)"
if [ -n "$missing" ]; then
  # scripts/setup installs every one of them; only a machine set up otherwise gets here.
  echo "skip: $missing is not installed (scripts/setup installs it)"
  exit 0
fi
command -v convert >/dev/null || fail "convert (imagemagick) is missing"

# Not in /tmp: the desktop's processes see a /tmp of their own.
work="$(mktemp -d /var/tmp/calvane-wayland-e2e.XXXXXX)"
cleanup() {
  local status=$?
  peers_teardown
  wayland_stop
  e2e_kill_tracked
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY XDG_SESSION_TYPE

peers_make_hosts calwl 10.79.0.1 10.79.0.2
cp "$build/tests/e2e/calvane_colour_window" "$work/colour-window"
# B runs inside the desktop's private /tmp as its user, which may see neither a checkout under /tmp
# nor one in a folder of its owner's alone: it runs a copy from the work folder.
cp "$build/calvane_peer_driver" "$work/calvane_peer_driver"
wayland_start calwlb \
  "exec env QT_QPA_PLATFORM=wayland $work/colour-window red blue" \
  "exec env QT_QPA_PLATFORM=xcb $work/colour-window green yellow"
# Both windows have painted once their line is in the desktop's log.
for _ in $(seq 100); do
  [ "$(grep -c '^shown$' "$work/wayland.log" || true)" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -c '^shown$' "$work/wayland.log" || true)" -ge 2 ] || fail "the two windows did not show"

QT_QPA_PLATFORM=offscreen peer_start a calwla "$work/home-a" --alias Alpha --port 53417
B=10.79.0.2:53418

# Starts B as the desktop's user with the given platform plugin and environment (NAME=value words).
start_b() {
  local platform="$1" assignment
  shift
  for assignment in "$@"; do local -x "$assignment"; done
  local -x XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM="$platform"
  peer_launcher=("$wayland_launcher")
  peer_driver="$work/calvane_peer_driver"
  peer_start b calwlb "$work/home-b" --alias Bravo --port 53418
  peer_launcher=()
  unset peer_driver
}

# The picture of the last capture in A's gallery: a 1280x720 PNG from B that shows all four windows'
# colours over large areas.
check_four_colours() {
  local label="$1" line file histogram colour
  line="$(peer_await a "^event gallery-added file=[^ ]+\.png fingerprint=$b_fingerprint" 30)"
  file="$a_gallery/$(sed -E 's/.* file=([^ ]+) .*/\1/' <<<"$line")"
  [ "$(identify -format '%m %wx%h' "$file")" = "PNG 1280x720" ] || fail "$label: no 1280x720 PNG"
  histogram="$(convert "$file" -format %c histogram:info:-)"
  for colour in '#FF0000' '#0000FF' '#008000' '#FFFF00'; do
    # A quarter of the screen each; a tenth is plenty to tell a window from a black or empty screen.
    awk -v c="$colour" '$0 ~ c { n += $1 } END { exit !(n > 92160) }' <<<"$histogram" ||
      { echo "$histogram" | sort -rn | head -5 >&2; fail "$label: the picture lacks $colour"; }
  done
  [ ! -e "$work/wayland/tmp/out.png" ] || fail "$label: the portal's world-readable picture was left behind"
}

pair_once() {
  peer_send a pair $B
  peer_await a "^result pair paired fingerprint=$b_fingerprint" 30 >/dev/null
}

# Natively on Wayland.
start_b wayland WAYLAND_DISPLAY="$wayland_display" DBUS_SESSION_BUS_ADDRESS="$wayland_bus"
pair_once
peer_send a capture $B
check_four_colours "native Wayland"
pass "a capturer started natively on Wayland sends a picture with both windows"

# Window mode needs the user's consent on Wayland: a failure with its reason, and no picture.
peer_send a capture $B window
peer_await a '^notice error Bravo: Screen capture failed \(Window capture is not available on a Wayland session' 30 >/dev/null
grep -q 'Window capture is not available on a Wayland session' "$work/b.err" || fail "B's log does not say why"
peer_stop b

# Through Xwayland the X11 grab would give black: the portal is asked all the same.
start_b xcb DISPLAY="$wayland_x_display" WAYLAND_DISPLAY="$wayland_display" DBUS_SESSION_BUS_ADDRESS="$wayland_bus"
peer_send a capture $B
check_four_colours "Xwayland"
pass "a capturer started through Xwayland sends a picture with both windows"
peer_stop b

# A Wayland session whose bus has no portal: the reason reaches A, no picture does.
cat >"$work/bare-bus.conf" <<EOF
<busconfig><type>session</type><listen>unix:dir=$work/wayland/run</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
EOF
chmod 644 "$work/bare-bus.conf"
ip netns exec calwlb "$wayland_launcher" dbus-daemon --config-file="$work/bare-bus.conf" --nofork --print-address=1 \
  >"$work/bare-bus.address" 2>>"$work/wayland.log" &
e2e_track $!
for _ in $(seq 50); do [ -s "$work/bare-bus.address" ] && break; sleep 0.1; done
pictures_before="$(ls "$a_gallery" | wc -l)"
start_b wayland WAYLAND_DISPLAY="$wayland_display" DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bare-bus.address")"
peer_send a capture $B
peer_await a '^notice error Bravo: Screen capture failed \(No screenshot portal on this Wayland session' 30 >/dev/null
grep -q 'No screenshot portal on this Wayland session' "$work/b.err" || fail "B's log does not say why"
[ "$(ls "$a_gallery" | wc -l)" = "$pictures_before" ] || fail "a picture arrived from a session without a portal"
pass "window mode and a session without the portal answer with the failure and its reason, never a picture"
