# A small local network for the discovery scripts: hosts in network namespaces of their own, joined by
# veth pairs to one bridge, each with its own mount and UTS namespace in which a private system bus
# (dbus-daemon) and mDNS responder (avahi-daemon) run. Everything lives inside the namespace that
# scripts/test made, and is torn down on exit. Source it after lib/desktop.sh.
#
#   netbed_setup <name>                 a work folder ($work), the EXIT trap (logs on failure, teardown)
#                                       and netbed_init in it
#   netbed_init <dir>                   the bridge (10.77.0.0/24); <dir> holds every host's files
#   netbed_add_host <name> <last octet> [avahi|none]
#                                       a host at 10.77.0.<octet> with its own HOME, bus and responder
#   netbed_exec <name> <command...>     run a command on the host (its namespaces, HOME, bus)
#   netbed_spawn <name> <log> <command...>
#                                       the same in the background, tracked; sets netbed_pid
#   netbed_ip <name>                    the host's address
#   netbed_home <name>                  the host's HOME
#   netbed_teardown                     stops every tracked process, the hosts and the bridge (call it
#                                       from the script's EXIT trap)

netbed_dir=""
netbed_bridge=""
netbed_subnet="10.77.0"
declare -A netbed_ns=() netbed_addr=() netbed_anchor=()

netbed_init() {
  netbed_dir="$1"
  command -v ip >/dev/null || fail "ip is missing"
  # Only the test namespace's own links may exist: this bed must never touch a real network.
  e2e_require_isolated
  netbed_bridge="cvbr$$"
  netbed_bridge="${netbed_bridge:0:15}"
  ip link add "$netbed_bridge" type bridge
  # Multicast must reach every port, whatever the bridge has learnt of group memberships.
  ip link set "$netbed_bridge" type bridge mcast_snooping 0 stp_state 0 forward_delay 0
  ip link set "$netbed_bridge" up
}

netbed_setup() {  # name
  work="$(mktemp -d "/tmp/calvane-$1.XXXXXX")"
  trap netbed_cleanup EXIT
  netbed_init "$work"
}

netbed_cleanup() {
  local status=$? f
  if [ $status -ne 0 ]; then
    for f in "$work"/*.log "$work"/*.txt; do
      [ -f "$f" ] && { echo "---- $(basename "$f") ----"; tail -n 40 "$f"; }
    done
  fi
  netbed_teardown
  rm -rf "$work"
  exit $status
}

netbed_add_host() {  # name octet [avahi|none]
  local name="$1" octet="$2" responder="${3:-avahi}"
  local ns="cv$$-$name" host="$netbed_dir/$name"
  local outer="v$$$name"
  outer="${outer:0:15}"
  mkdir -p "$host/home" "$host/run" "$host/etc"
  chmod 700 "$host/run"
  ip netns add "$ns"
  ip link add "$outer" type veth peer name eth0 netns "$ns"
  ip link set "$outer" master "$netbed_bridge" up
  ip -n "$ns" link set lo up
  ip -n "$ns" addr add "$netbed_subnet.$octet/24" dev eth0
  ip -n "$ns" link set eth0 up
  # Link-local multicast and the default route stay on the bed's one link.
  ip -n "$ns" route add 224.0.0.0/4 dev eth0
  ip -n "$ns" route add default dev eth0
  netbed_ns[$name]="$ns"
  netbed_addr[$name]="$netbed_subnet.$octet"

  cat >"$host/etc/system-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
  cat >"$host/etc/avahi-daemon.conf" <<EOF
[server]
host-name=cv-$name
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=eth0
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-addresses=yes
[reflector]
[rlimits]
EOF
  # The anchor holds the host's mount and UTS namespaces: a private /run (bus socket, responder's
  # runtime folder) and no static services of the machine's own responder.
  cat >"$host/anchor.sh" <<EOF
set -e
mount --make-rprivate /
mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon /run/netns
mount -t tmpfs tmpfs /etc/avahi/services
hostname cv-$name
dbus-daemon --config-file="$host/etc/system-bus.conf" --nofork --nopidfile >"$host/dbus.log" 2>&1 &
for _ in \$(seq 100); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.05; done
if [ "$responder" = avahi ]; then
  avahi-daemon -f "$host/etc/avahi-daemon.conf" --no-drop-root --no-chroot --no-rlimits >"$host/avahi.log" 2>&1 &
fi
touch "$host/anchor.ready"
exec sleep infinity
EOF
  ip netns exec "$ns" unshare --mount --uts --propagation private bash "$host/anchor.sh" &
  netbed_anchor[$name]=$!
  e2e_track "${netbed_anchor[$name]}"
  local deadline=$((SECONDS + 10))
  until [ -e "$host/anchor.ready" ]; do
    [ $SECONDS -lt $deadline ] || fail "host $name did not come up"
    sleep 0.05
  done
  if [ "$responder" = avahi ]; then
    deadline=$((SECONDS + 15))
    until grep -q "Server startup complete" "$host/avahi.log" 2>/dev/null; do
      [ $SECONDS -lt $deadline ] || { cat "$host/avahi.log" >&2; fail "avahi-daemon on $name did not start"; }
      sleep 0.1
    done
  fi
}

netbed_ip() { echo "${netbed_addr[$1]}"; }
netbed_home() { echo "$netbed_dir/$1/home"; }

# `ip netns exec` and unshare exec (no fork), so the anchor's pid is the process that ends as `sleep`
# in the host's namespaces; a host's commands enter those.
netbed_target() { echo "${netbed_anchor[$1]}"; }

# The command line that runs a command on a host: its namespaces, HOME, runtime folder and system bus.
netbed_enter() {  # name -> sets netbed_prefix
  local host="$netbed_dir/$1"
  netbed_prefix=(nsenter --target "$(netbed_target "$1")" --mount --uts --net --
    env -u DBUS_SESSION_BUS_ADDRESS HOME="$host/home" XDG_RUNTIME_DIR="$host/run"
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket)
}

netbed_exec() {  # name command...
  netbed_enter "$1"; shift
  "${netbed_prefix[@]}" "$@"
}

# In the background; nsenter and env exec, so netbed_pid is the command's own process.
netbed_spawn() {  # name log command...
  local log="$2"
  netbed_enter "$1"; shift 2
  ( exec "${netbed_prefix[@]}" "$@" ) >"$log" 2>&1 </dev/null &
  netbed_pid=$!
  e2e_track "$netbed_pid"
}

netbed_teardown() {
  local name
  e2e_kill_tracked
  for name in "${!netbed_ns[@]}"; do
    ip netns pids "${netbed_ns[$name]}" 2>/dev/null | xargs -r kill 2>/dev/null || true
  done
  sleep 0.2
  for name in "${!netbed_ns[@]}"; do
    ip netns pids "${netbed_ns[$name]}" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns del "${netbed_ns[$name]}" 2>/dev/null || true
  done
  [ -n "$netbed_bridge" ] && ip link del "$netbed_bridge" 2>/dev/null || true
  # Leave the namespace as it was found, so the next script's loopback-only check passes.
  local tries=0
  while ip -o link show | grep -qv ': lo:' && [ $tries -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
}

# --- installations on the bed ---
# An installation is the headless discovery peer (<build>/discovery_peer): the application's container
# with its server and discovery, every log record on its output, so the discovery log's lines show
# as "[Network] ..." lines. Commands reach it on standard input through a FIFO.
#
#   installation_start <host> <device name> [extra preference members as JSON text] [driver args...]
#   installation_log <host>             the installation's output so far
#   installation_wait_log <host> <extended regex> [seconds]
#   installation_fingerprint <host>     its certificate fingerprint (from its preference file)
#   netbed_input <host> <line>          a command line for the driver ("scan", "devices", "quit")
#   installation_stop <host>            SIGTERM: the exit announcement, then the end

declare -A installation_pid=() installation_logfile=() installation_input=()
netbed_app=""

installation_start() {  # host name [json members] [driver args...]
  local host="$1" name="$2" extra="${3:-}"
  shift 2; [ $# -gt 0 ] && shift
  [ -n "$netbed_app" ] || netbed_app="$build/bench/discovery_peer"
  [ -x "$netbed_app" ] || fail "missing $netbed_app (built with the benches)"
  local home prefs
  home="$(netbed_home "$host")"
  prefs="$home/.local/share/Calvane"
  mkdir -p "$prefs"
  if [ ! -f "$prefs/preferences.json" ]; then
    printf '{"alias": "%s"%s}\n' "$name" "${extra:+, $extra}" >"$prefs/preferences.json"
  fi
  local log="$netbed_dir/$host-app.log" fifo="$netbed_dir/$host.in" fd
  rm -f "$fifo"
  mkfifo "$fifo"
  installation_logfile[$host]="$log"
  netbed_enter "$host"
  ( exec "${netbed_prefix[@]}" "$netbed_app" "$@" ) <"$fifo" >"$log" 2>&1 &
  installation_pid[$host]=$!
  e2e_track $!
  exec {fd}>"$fifo"
  installation_input[$host]=$fd
  installation_wait_log "$host" "^ready port=" 30
}

netbed_input() { echo "$2" >&"${installation_input[$1]}"; }

installation_log() { cat "${installation_logfile[$1]}"; }

installation_wait_log() {  # host regex [seconds]
  local host="$1" pattern="$2" deadline=$((SECONDS + ${3:-20}))
  until grep -Eq -- "$pattern" "${installation_logfile[$host]}"; do
    [ $SECONDS -lt $deadline ] || fail "$host's log never showed '$pattern'"
    kill -0 "${installation_pid[$host]}" 2>/dev/null || fail "$host ended while waiting for '$pattern'"
    sleep 0.05
  done
}

installation_fingerprint() {
  sed -n 's/^ready port=[0-9]* fingerprint=\([0-9a-f]*\).*/\1/p' "${installation_logfile[$1]}" | head -n1
}

installation_stop() {
  local pid="${installation_pid[$1]}"
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null || true
}
