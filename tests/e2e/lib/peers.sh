# Two headless installations on two hosts: network namespaces joined by a veth pair, each side driven
# through <build>/calvane_peer_driver with a HOME of its own. Source after lib/desktop.sh; needs $work,
# $build and the loopback guard to have passed.
#
#   peers_make_hosts <prefix> <ipA> <ipB>   namespaces <prefix>a and <prefix>b joined by a /24 veth pair
#   peer_start <side> <ns> <home> [driver options...]  starts a driver in namespace <ns> ("-": this
#                                       one) with the caller's DISPLAY and QT_QPA_PLATFORM; waits for
#                                       "ready" and sets <side>_port, <side>_fingerprint, <side>_gallery,
#                                       <side>_pid; a command in the array peer_launcher, when set, runs
#                                       the driver (it is given the driver's whole command line);
#                                       peer_driver, when set, is the driver's path instead of $build's
#   peer_send <side> <command>          one command; later peer_await calls look only at what follows it
#   peer_await <side> <regex> [seconds] waits for a line after the last command; prints it
#   peer_stop <side>                    "quit", then the process ends
#   peers_teardown                      ends the drivers and removes the namespaces
#   peers_begin <label>                 sets $work to a fresh folder; on exit: peers_teardown, the tracked
#                                       processes ended, the folder removed, the exit status kept

peers_namespaces=()
peer_launcher=()
declare -A peer_pid=() peer_mark=() peer_fd=()

peers_make_hosts() {
  local prefix="$1" ip_a="$2" ip_b="$3"
  ip netns add "${prefix}a"
  peers_namespaces+=("${prefix}a")
  ip netns add "${prefix}b"
  peers_namespaces+=("${prefix}b")
  ip link add "${prefix}va" type veth peer name "${prefix}vb"
  ip link set "${prefix}va" netns "${prefix}a"
  ip link set "${prefix}vb" netns "${prefix}b"
  ip -n "${prefix}a" addr add "$ip_a/24" dev "${prefix}va"
  ip -n "${prefix}b" addr add "$ip_b/24" dev "${prefix}vb"
  local ns
  for ns in "${prefix}a" "${prefix}b"; do
    ip -n "$ns" link set lo up
  done
  ip -n "${prefix}a" link set "${prefix}va" up
  ip -n "${prefix}b" link set "${prefix}vb" up
}

peer_start() {
  local side="$1" ns="$2" home="$3"
  shift 3
  mkdir -p "$home"
  mkdir -p -m 700 "$home/run"
  rm -f "$work/$side.in"
  mkfifo "$work/$side.in"
  # Held open read-write, so the driver never sees the end of its input between two commands.
  local fd
  exec {fd}<>"$work/$side.in"
  peer_fd[$side]=$fd
  : >"$work/$side.out"
  local enter=()
  [ "$ns" = "-" ] || enter=(ip netns exec "$ns")
  "${enter[@]}" "${peer_launcher[@]}" env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home" XDG_RUNTIME_DIR="$home/run" \
    "${peer_driver:-$build/calvane_peer_driver}" "$@" <"$work/$side.in" >>"$work/$side.out" 2>>"$work/$side.err" &
  peer_pid[$side]=$!
  printf -v "${side}_pid" '%s' "$!"
  e2e_track "${peer_pid[$side]}"
  peer_mark[$side]=0
  local line
  line="$(peer_await "$side" '^(ready|error start) ' 30)"
  [[ "$line" == ready* ]] || fail "$side did not start: $line"
  printf -v "${side}_port" '%s' "$(sed -E 's/.* port=([0-9]+).*/\1/' <<<"$line")"
  printf -v "${side}_fingerprint" '%s' "$(sed -E 's/.* fingerprint=([0-9a-f]+).*/\1/' <<<"$line")"
  printf -v "${side}_gallery" '%s' "$(sed -E 's/.* gallery=([^ ]+).*/\1/' <<<"$line")"
}

peer_send() {
  local side="$1"
  shift
  peer_mark[$side]=$(wc -l <"$work/$side.out")
  echo "$*" >&"${peer_fd[$side]}"
}

peer_await() {
  local side="$1" pattern="$2" deadline=$((SECONDS + ${3:-20})) line
  while :; do
    line="$(tail -n +$((peer_mark[$side] + 1)) "$work/$side.out" | grep -E -m1 -- "$pattern" || true)"
    if [ -n "$line" ]; then
      echo "$line"
      return 0
    fi
    if [ $SECONDS -ge $deadline ] || ! kill -0 "${peer_pid[$side]}" 2>/dev/null; then
      echo "---- $side output after the last command ----" >&2
      tail -n +$((peer_mark[$side] + 1)) "$work/$side.out" >&2
      echo "---- $side log (last lines) ----" >&2
      tail -n 30 "$work/$side.err" >&2
      fail "$side never printed a line matching '$pattern'"
    fi
    sleep 0.1
  done
}

peer_stop() {
  local side="$1" pid="${peer_pid[$1]:-}"
  [ -n "$pid" ] || return 0
  echo quit >&"${peer_fd[$side]}" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  unset "peer_pid[$side]"
}

peers_teardown() {
  local side ns
  for side in "${!peer_pid[@]}"; do peer_stop "$side"; done
  for ns in "${peers_namespaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
}

peers_begin() {
  work="$(mktemp -d "/tmp/calvane-$1.XXXXXX")"
  trap peers_cleanup EXIT
}

peers_cleanup() {
  local status=$?
  peers_teardown
  e2e_kill_tracked
  rm -rf "$work"
  exit $status
}
