# A headless Wayland desktop for the capture runs: sway on its headless backend with the pixman
# renderer and Xwayland, a session bus of its own (dbus-run-session) that starts the desktop portal
# with its wlroots and GTK backends, and pipewire, which the wlroots backend needs. sway refuses to run
# as root, so the desktop runs as the unprivileged user nobody, in a mount and process namespace of its
# own with a private /tmp (the portal's wlroots backend writes every picture to /tmp/out.png). Source
# after lib/desktop.sh; needs $work, which must not lie in /tmp.
#
#   wayland_missing                     prints the first program of the desktop that is not installed
#   wayland_start <ns> [sway lines...]  starts the desktop in network namespace <ns> ("-": this one) at
#                                       1280x720, each extra line added to sway's configuration (exec
#                                       lines start windows); waits for it and sets wayland_display (the
#                                       socket's absolute path), wayland_x_display (":N") and wayland_bus
#   wayland_launcher                    a program that runs its arguments as the desktop's user, inside
#                                       the desktop's namespaces, after handing it the HOME=... folder
#                                       among them: `peer_launcher=("$wayland_launcher")` for peer_start
#   wayland_stop                        ends the desktop and everything started inside it

wayland_user=65534

wayland_missing() {
  local program
  for program in sway Xwayland grim pipewire dbus-run-session dbus-daemon setpriv nsenter unshare \
    /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-wlr /usr/libexec/xdg-desktop-portal-gtk; do
    command -v "$program" >/dev/null || { echo "$program"; return 0; }
  done
  [ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' -print -quit 2>/dev/null)" ] ||
    { echo "Qt's Wayland platform (qt6-wayland)"; return 0; }
  return 0
}

wayland_start() {
  local ns="$1"
  shift
  local dir="$work/wayland"
  case "$work" in /tmp/*) fail "the Wayland desktop's work folder must not lie in /tmp" ;; esac
  chmod 755 "$work"
  mkdir -p "$dir/tmp" "$dir/home" "$dir/run"
  chmod 1777 "$dir/tmp"
  chown "$wayland_user:$wayland_user" "$dir/home" "$dir/run"
  chmod 700 "$dir/run"
  {
    echo "output HEADLESS-1 resolution 1280x720 position 0 0"
    echo "xwayland enable"
    echo "default_border none"
    echo "default_floating_border none"
    echo "gaps inner 0"
    echo "exec dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XDG_CURRENT_DESKTOP SWAYSOCK XDG_SESSION_TYPE"
    echo "exec pipewire"
    local line
    for line in "$@"; do echo "$line"; done
    # The last line: the desktop's addresses, for the programs started from outside.
    echo "exec sh -c 'echo \"\$WAYLAND_DISPLAY \$DISPLAY \$DBUS_SESSION_BUS_ADDRESS\" > $dir/home/session.env.new && mv $dir/home/session.env.new $dir/home/session.env'"
  } >"$dir/sway.conf"
  local enter=()
  [ "$ns" = "-" ] || enter=(ip netns exec "$ns")
  # --mount-proc: the portal looks at its callers in /proc by the process ids of this namespace.
  "${enter[@]}" unshare --mount --pid --fork --kill-child --mount-proc --propagation private \
    bash -c 'mount --bind "$1/tmp" /tmp && exec setpriv --reuid='"$wayland_user"' --regid='"$wayland_user"' \
      --clear-groups env -i PATH=/usr/bin:/bin HOME="$1/home" XDG_RUNTIME_DIR="$1/run" XDG_CURRENT_DESKTOP=sway \
      XDG_SESSION_TYPE=wayland WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
      dbus-run-session -- sway -c "$1/sway.conf"' wayland "$dir" >"$work/wayland.log" 2>&1 &
  wayland_pid=$!
  e2e_track "$wayland_pid"
  local tries=0
  while [ ! -s "$dir/home/session.env" ]; do
    kill -0 "$wayland_pid" 2>/dev/null || { tail -n 20 "$work/wayland.log" >&2; fail "the Wayland desktop did not start"; }
    [ $tries -lt 150 ] || { tail -n 20 "$work/wayland.log" >&2; fail "the Wayland desktop gave no addresses in 15 s"; }
    sleep 0.1
    tries=$((tries + 1))
  done
  local socket
  read -r socket wayland_x_display wayland_bus <"$dir/home/session.env"
  wayland_display="$dir/run/$socket"
  # The namespaces' first process: unshare's child.
  wayland_init="$(awk '{print $1}' "/proc/$wayland_pid/task/$wayland_pid/children")"
  e2e_track "$wayland_init"
  [ -n "$wayland_init" ] || fail "no process inside the Wayland desktop's namespaces"
  wayland_launcher="$work/wayland-enter"
  cat >"$wayland_launcher" <<EOF
#!/usr/bin/env bash
# Runs its arguments as the Wayland desktop's user inside its namespaces; the HOME=... folder among
# them is handed to that user first.
for arg in "\$@"; do
  case "\$arg" in HOME=*) chown -R $wayland_user:$wayland_user "\${arg#HOME=}" ;; esac
done
exec nsenter -t $wayland_init --mount --pid -- setpriv --reuid=$wayland_user --regid=$wayland_user --clear-groups "\$@"
EOF
  chmod 755 "$wayland_launcher"
}

wayland_stop() {
  [ -n "${wayland_pid:-}" ] || return 0
  # unshare waits out a TERM, and its child's parent-death signal went with the change of user: the
  # namespace's first process is ended instead, which ends every process inside.
  [ -z "${wayland_init:-}" ] || kill -KILL "$wayland_init" 2>/dev/null || true
  kill "$wayland_pid" 2>/dev/null || true
  wait "$wayland_pid" 2>/dev/null || true
  unset wayland_pid wayland_init
}
