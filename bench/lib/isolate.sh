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
