# The capture road between two real windows: A (the requester, 1000x780 on a 1280x900 display) and B
# (the capturer, on a 1920x1080 display), on hosts 10.77.0.1 and 10.77.0.2 of lib/peers.sh, both on
# port 53317 as two installations with the defaults are, so that each finds the other. The steps click
# where a user clicks in A's wide layout. Source after lib/desktop.sh, lib/peers.sh and lib/apps.sh.
#
#   road_start <namespace prefix>       the hosts, the displays and both applications (B's display
#                                       $road_b_size, default 1920x1080); sets aw, ah, gallery_a,
#                                       prefs_a, display_a, display_b
#   road_step <number> <name>           called at the steps worth a screenshot; does nothing unless the
#                                       script defines it again
#   road_open_add_device [again]        the devices tab (unless "again": already there), its floating
#                                       button, the nearby-devices dialog's "Look up IP address"
#   road_submit_address <text>          types into the add-device dialog and presses Enter
#   road_confirm_pairing                "Send pairing request" on A's sheet; waits for B's pairing page
#   road_pair                           the whole pairing, approved on B
#   road_open_capture_page              the capture tab, once discovery's scans have settled
#   road_click_b / road_b_card          the click on B's card (the first of the capture list) / its place

road_step() { :; }

road_start() {
  local prefix="$1"
  peers_make_hosts "$prefix" 10.77.0.1 10.77.0.2
  e2e_start_display "$work" 1280x900 none
  display_a="$DISPLAY"
  e2e_start_display "$work" "${road_b_size:-1920x1080}" none
  display_b="$DISPLAY"
  unset DISPLAY
  aw=1000
  ah=780
  echo "# starting A and B"
  app_start a "${prefix}a" "$display_a" 100 60 $aw $ah '"alias": "Alpha", "port": 53317'
  app_start b "${prefix}b" "$display_b" 500 100 820 860 '"alias": "Bravo", "port": 53317'
  gallery_a="$work/home-a/.local/share/Calvane/Gallery"
  prefs_a="$work/home-a/.local/share/Calvane/preferences.json"
}

road_open_add_device() {
  echo "# A opens the add-device dialog"
  app_mark a
  if [ -z "${1:-}" ]; then
    app_click a 110 152
    app_await a 'Home tab: HomeTab\.devices' >/dev/null
  fi
  app_click a $((aw - 44)) $((ah - 44))
  app_await a 'Route opened: NearbyDevicesDialog\.qml' >/dev/null
  sleep 0.5
  # "Look up IP address" lies a fixed way below the dialog's top edge (one row above it, whether
  # "No unpaired devices" or B); the dialog's height follows the frame's own padding.
  local top="" deadline=$((SECONDS + 5))
  while [ -z "$top" ]; do
    [ $SECONDS -lt $deadline ] || fail "no nearby-devices dialog on A's screen"
    top="$(app_top_of_light a $((aw / 2)) 150)"
  done
  app_click a 432 $((top + 210))
  app_await a 'Route opened: AddDeviceDialog\.qml' >/dev/null
  sleep 0.4
}

road_submit_address() {
  app_key a ctrl+a
  app_type a "$1"
  app_key a Return
}

road_confirm_pairing() {
  echo "# A confirms the pairing request"
  app_await a 'Route opened: MessageSheet\.qml' 10 >/dev/null
  sleep 0.5
  road_step 03 pair-confirm
  app_mark b
  # The sheet's one button spans its width on the window's bottom edge.
  app_click a $((aw / 2)) $((ah - 31))
  # The pointer leaves the window's bottom edge, where a notice resting under it would wait for it.
  app_xdo a mousemove --window "${app_wid[a]}" $((aw / 2)) $((ah / 2))
  app_await b 'Route opened: PairingRequestPage\.qml' 10 >/dev/null
  sleep 0.6
}

road_pair() {
  road_open_add_device
  app_mark a
  road_submit_address 10.77.0.2
  road_confirm_pairing
  app_mark a
  # Approve is the page's green button (wherever the layout puts it).
  app_click_colour b 006E1C
  app_await a 'Notice: Paired with Bravo' 10 >/dev/null
}

road_open_capture_page() {
  echo "# A opens the capture page"
  app_mark a
  app_click a 110 40
  app_await a 'Home tab: HomeTab\.capture' >/dev/null
  app_wait_scans_over a
}

road_b_card() { echo "410 235"; }
# shellcheck disable=SC2046
road_click_b() { app_click a $(road_b_card); }
