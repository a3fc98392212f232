#!/usr/bin/env bash
# The subnet sweep on a bridged test network: B announces nothing (no DNS-SD, no multicast) and A's smart
# scan still finds it by sweeping 10.77.0.0/24; every connection A opens meanwhile goes to an address of
# that /24, and no more than the runner's 85 probes are in flight at once; once B stops answering, the
# next scan drops it.
# Usage: discovery_scan.sh <build dir>. Runs only inside the namespace scripts/test makes.
set -euo pipefail

build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib/desktop.sh"
source "$here/lib/netbed.sh"

netbed_setup scan-e2e
netbed_add_host a 11 none
netbed_add_host b 12 none

quiet='"multicast_scan": false, "mdns_scan": false, "full_net_scan": true'
installation_start b "Quiet B" "$quiet"
installation_start a "Scanner A" "$quiet"
if installation_log a | grep -q "Discovered Quiet B"; then fail "A found B before any sweep"; fi

# Sample A's TCP connections while the sweep runs: their peers and how many are open at once.
samples="$work/connections.txt"
(
  while :; do
    netbed_exec a ss -Htn state syn-sent state established 2>/dev/null | awk '{print $5}' |
      tr '\n' ' ' || true
    echo
    sleep 0.05
  done
) >"$samples" 2>/dev/null &
e2e_track $!
sampler=$!

start=$SECONDS
netbed_input a scan
installation_wait_log a "\[TCP\] Discovered Quiet B, $(netbed_ip b)" 30
installation_wait_log a "^result scan" 30
kill "$sampler" 2>/dev/null || true
echo "sweep took $((SECONDS - start)) s"

python3 - "$samples" <<'PY' || fail "the sweep left the subnet or exceeded 85 probes in flight"
import sys
peak, outside = 0, set()
for line in open(sys.argv[1]):
    peers = [p.rsplit(":", 1)[0] for p in line.split()]
    # B answers its probe at once; the own address is never a sweep target.
    probes = [p for p in peers if p not in ("10.77.0.11", "10.77.0.12")]
    peak = max(peak, len(probes))
    outside |= {p for p in peers if not p.startswith("10.77.0.")}
print("peak probes in flight:", peak, "addresses outside the subnet:", sorted(outside))
sys.exit(0 if peak <= 85 and peak > 0 and not outside else 1)
PY
# The probes' own lines say the same: every requested address lies in the /24.
requested="$(installation_log a | sed -n 's/.*\[NearbyDevices\] Requesting \([0-9.]*\).*/\1/p' | sort -u)"
[ "$(echo "$requested" | wc -l)" -ge 250 ] || fail "the sweep requested only $(echo "$requested" | wc -l) addresses"
if echo "$requested" | grep -v '^10\.77\.0\.'; then fail "requests outside 10.77.0.0/24"; fi
pass "a smart scan finds a peer that announces nothing, inside the subnet and within the runner's limit"

# B stops answering without a word (killed): the next smart scan's quick scan drops it.
netbed_input a devices
installation_wait_log a "^device $(netbed_ip b):41283 " 5
kill -KILL "${installation_pid[b]}"
netbed_input a scan
deadline=$((SECONDS + 30))
until [ "$(grep -c '^result scan' "${installation_logfile[a]}")" -ge 2 ]; do
  [ $SECONDS -lt $deadline ] || fail "the second scan did not end"
  sleep 0.1
done
netbed_input a devices
until [ "$(grep -c '^result devices' "${installation_logfile[a]}")" -ge 2 ]; do sleep 0.1; done
if awk '/^result scan/ { n++ } n >= 2' "${installation_logfile[a]}" | grep -q "^device $(netbed_ip b):"; then
  fail "A still lists B after it stopped answering"
fi
pass "a peer that stops answering is dropped by the next scan"
