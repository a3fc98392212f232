# Shared pieces of the end-to-end scripts: the loopback-only guard, process clean-up, and a virtual
# display with a window manager that has a tray. Source it after `set -euo pipefail`.
#
#   e2e_require_isolated                refuse to run with interfaces other than loopback (after 5 s)
#   e2e_begin_home <name>               a work folder /tmp/calvane-<name>-e2e.*, with HOME and the
#                                       runtime folder inside it; sets work, data, gallery, prefs, log
#   e2e_track <pid>                     kill this process on exit
#   e2e_start_display <dir> [WxH] [wm]  Xvfb (display number chosen by Xvfb) + icewm unless wm=none;
#                                       exports DISPLAY
#   fail <text> / pass <text>

e2e_pids=()

e2e_require_isolated() {
  # The links of a test bed torn down just before vanish a moment after their namespaces do.
  local tries=0
  while ip -o link show | grep -qv ': lo:' && [ $tries -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  if ip -o link show | grep -qv ': lo:'; then
    echo "refusing to run with network interfaces other than loopback (use scripts/test)" >&2
    exit 1
  fi
}

# One installation's own home for a script: nothing of the user's session or desktop leaks in.
e2e_begin_home() {
  work="$(mktemp -d "/tmp/calvane-$1-e2e.XXXXXX")"
  export HOME="$work/home"
  export XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
  export QT_QPA_PLATFORM=xcb
  data="$HOME/.local/share/Calvane"
  gallery="$data/Gallery"
  prefs="$data/preferences.json"
  log="$work/app.log"
}

e2e_track() { e2e_pids+=("$1"); }

e2e_kill_tracked() {
  local pid
  for pid in "${e2e_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok - $*"; }

e2e_start_display() {
  local dir="$1" size="${2:-1280x800}" wm="${3:-icewm}"
  local fdfile="$dir/display.$RANDOM"
  exec 3>"$fdfile"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  e2e_track $!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.05; done
  [ -s "$fdfile" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$fdfile")"
  if [ "$wm" != "none" ]; then
    icewm >"$dir/icewm.log" 2>&1 &
    e2e_track $!
    for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
    # The tray exists once the taskbar owns the system-tray selection.
    sleep 1.5
  fi
}
