# The timed scripts start servers that listen, advertise and scan: each re-runs itself once inside a
# network namespace of its own with only loopback up, before it starts anything.
#   bench_isolate [unshare options...] -- <script> [args...]
# returns at once when already inside; otherwise it does not return.
bench_isolate() {
  [ "${CALVANE_BENCH_IN_NETNS:-}" = "1" ] && return 0
  local options=()
  while [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  shift
  exec unshare --net "${options[@]}" --fork env CALVANE_BENCH_IN_NETNS=1 \
    bash -c 'ip link set lo up; exec bash "$@"' bash "$@"
}

# For the two-host benches, once tests/e2e/lib/desktop.sh and peers.sh are sourced (at the top level:
# their tables would be a function's locals otherwise): the loopback guard and a work folder, both
# torn down with the drivers on exit.
bench_peers_begin() {
  e2e_require_isolated
  work="$(mktemp -d "/tmp/calvane-bench-$1.XXXXXX")"
  trap bench_peers_cleanup EXIT
}

bench_peers_cleanup() {
  peers_teardown
  e2e_kill_tracked
  rm -rf "$work"
}
