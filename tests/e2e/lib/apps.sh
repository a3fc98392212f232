# Real Calvane windows on the hosts of lib/peers.sh: each application runs in its own network namespace
# with its own HOME and its own virtual display, and is driven with xdotool as a user drives it. Source
# after lib/desktop.sh and lib/peers.sh; needs $work and $build.
#
#   app_start <side> <ns> <display> <x> <y> <w> <h> [preference members as JSON text]
#                                       a finished first start's store (welcome done, the window's bounds),
#                                       then `calvane -v`; waits for the first frame and the mapped window
#   app_mark <side>                     later app_await calls look only at log lines after this point
#   app_await <side> <regex> [seconds]  waits for a log line after the mark; prints it
#   app_seen <side> <regex>             whether a log line after the mark matches (no wait)
#   app_click <side> <x> <y>            a left click at window coordinates
#   app_key <side> <keys...> / app_type <side> <text>
#   app_shot <side> <file>              the whole display as a PNG
#   app_click_colour <side> <RRGGBB> [seconds]
#                                       waits until the window shows pixels of exactly that colour (a
#                                       button's fill, say) and clicks the middle of them
#   app_top_of_light <side> <x> <from y> prints the first window row at or below <from y> whose pixel in
#                                       column <x> is near white (a dialog's surface over the dark scrim)
#   app_wait_scans_over <side> [seconds] waits until no discovery scan runs and the list has settled
#   app_log_time <line>                 a log line's time as seconds since the epoch (with fractions)
#   app_stop <side>                     SIGTERM, then the end

declare -A app_pid=() app_display=() app_wid=() app_mark_line=() app_home=()

app_start() {
  local side="$1" ns="$2" display="$3" x="$4" y="$5" w="$6" h="$7" extra="${8:-}"
  local home="$work/home-$side"
  local prefs="$home/.local/share/Calvane"
  mkdir -p "$prefs"
  mkdir -p -m 700 "$home/run"
  if [ ! -f "$prefs/preferences.json" ]; then
    cat >"$prefs/preferences.json" <<JSON
{"version": 3, "welcome_completed": true,
 "window_dimensions": "{\"x\":$x,\"y\":$y,\"width\":$w,\"height\":$h}"${extra:+, $extra}}
JSON
    chmod 600 "$prefs/preferences.json"
  fi
  app_home[$side]="$home"
  app_display[$side]="$display"
  : >"$work/app-$side.log"
  ip netns exec "$ns" env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$build/calvane" -v >>"$work/app-$side.log" 2>&1 </dev/null &
  app_pid[$side]=$!
  e2e_track "${app_pid[$side]}"
  app_mark_line[$side]=0
  app_await "$side" 'First frame shown' 30 >/dev/null
  local deadline=$((SECONDS + 30)) wid=""
  while [ -z "$wid" ]; do
    [ $SECONDS -lt $deadline ] || fail "$side: the main window did not appear"
    wid="$(DISPLAY="$display" xdotool search --onlyvisible --name '^Calvane$' 2>/dev/null | head -n1 || true)"
    [ -n "$wid" ] || sleep 0.1
  done
  app_wid[$side]="$wid"
}

app_mark() { app_mark_line[$1]=$(wc -l <"$work/app-$1.log"); }

app_seen() {
  tail -n +$((app_mark_line[$1] + 1)) "$work/app-$1.log" | grep -Eq -- "$2"
}

app_await() {
  local side="$1" pattern="$2" deadline=$((SECONDS + ${3:-20})) line
  while :; do
    line="$(tail -n +$((app_mark_line[$side] + 1)) "$work/app-$side.log" | grep -E -m1 -- "$pattern" || true)"
    if [ -n "$line" ]; then
      echo "$line"
      return 0
    fi
    if [ $SECONDS -ge $deadline ] || ! kill -0 "${app_pid[$side]}" 2>/dev/null; then
      echo "---- $side log after the mark (last lines) ----" >&2
      tail -n +$((app_mark_line[$side] + 1)) "$work/app-$side.log" | grep -v 'Requesting' | tail -n 30 >&2
      fail "$side never logged a line matching '$pattern'"
    fi
    sleep 0.05
  done
}

app_xdo() {  # side xdotool arguments...
  local side="$1"
  shift
  DISPLAY="${app_display[$side]}" xdotool "$@"
}

app_click() {
  local side="$1" x="$2" y="$3"
  app_xdo "$side" mousemove --window "${app_wid[$side]}" "$x" "$y"
  sleep 0.1
  app_xdo "$side" click 1
}

app_key() {
  local side="$1"
  shift
  app_xdo "$side" key --clearmodifiers "$@"
}

app_type() { app_xdo "$1" type --delay 20 "$2"; }

app_shot() { DISPLAY="${app_display[$1]}" import -window root "$2"; }

app_find_colour() {  # side RRGGBB -> "x y" in window coordinates, or nothing
  local side="$1" file="$work/find-$1.png"
  DISPLAY="${app_display[$side]}" import -window "${app_wid[$side]}" "$file" 2>/dev/null || return 0
  # A quarter of the pixels is plenty to find a button and keeps this well under a second.
  convert "$file" -sample 25% txt:- 2>/dev/null | grep -i "#$2" |
    awk -F'[,:]' 'NR == 1 {x0 = x1 = $1; y0 = y1 = $2}
                  {if ($1 < x0) x0 = $1; if ($1 > x1) x1 = $1; if ($2 < y0) y0 = $2; if ($2 > y1) y1 = $2}
                  END {if (NR) print int((x0 + x1) * 2), int((y0 + y1) * 2)}' || true
}

app_top_of_light() {
  local side="$1" file="$work/edge-$1.png"
  DISPLAY="${app_display[$side]}" import -window "${app_wid[$side]}" "$file" 2>/dev/null || return 0
  convert "$file" -crop "1x10000+$2+0" +repage txt:- 2>/dev/null |
    awk -F'[,:() ]+' -v from="$3" 'NR > 1 && $2 >= from && $3 > 224 && $4 > 224 && $5 > 224 {print $2; exit}' || true
}

app_click_colour() {
  local side="$1" deadline=$((SECONDS + ${3:-10})) at=""
  while :; do
    at="$(app_find_colour "$side" "$2")"
    [ -z "$at" ] || break
    [ $SECONDS -lt $deadline ] || fail "$side: nothing of colour #$2 on screen"
    sleep 0.2
  done
  # shellcheck disable=SC2086
  app_click "$side" $at
}

app_wait_scans_over() {
  local side="$1" deadline=$((SECONDS + ${2:-20})) log="$work/app-$1.log"
  while [ "$(grep -c 'Scan started' "$log" || true)" != "$(grep -c 'Scan finished' "$log" || true)" ]; do
    [ $SECONDS -lt $deadline ] || fail "$side: a discovery scan did not end"
    sleep 0.1
  done
  # The placeholder card above the list slides out in 500 ms.
  sleep 0.6
}

app_log_time() {
  local stamp
  stamp="$(sed -E 's/^([0-9-]+ [0-9:.]+).*/\1/' <<<"$1")"
  date -d "${stamp:0:23}" +%s.%N
}

app_stop() {
  local side="$1" pid="${app_pid[$1]:-}"
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  unset "app_pid[$side]"
}
