# The one application's log ($log, written by the process $pid), read from a mark: set_mark, act,
# then await the first line after the mark that matches.
mark=0
set_mark() { mark=$(wc -l <"$log"); }
await() {  # regex [seconds] -> prints the line
  local deadline=$((SECONDS + ${2:-15})) line
  while :; do
    line="$(tail -n +$((mark + 1)) "$log" | grep -E -m1 -- "$1" || true)"
    [ -z "$line" ] || { echo "$line"; return 0; }
    [ $SECONDS -lt $deadline ] || fail "the log never showed '$1'"
    kill -0 "$pid" 2>/dev/null || fail "the application ended while waiting for '$1'"
    sleep 0.05
  done
}
