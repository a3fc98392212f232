#!/usr/bin/env bash
# DNS-SD between two installations A and B and an observer O on one bridged link, each host with its
# own system bus and avahi-daemon: O's avahi-browse sees both services with their TXT records, a name
# that two computers share stays visible for both, a service that O announces with A's data makes B
# probe A (and one that points at a listener that is no installation registers nothing), each
# installation lists the other through DNS-SD alone and drops it once it stops answering.
# Usage: discovery_dnssd.sh <build dir>. Runs only inside the namespace scripts/test makes.
set -euo pipefail

build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib/desktop.sh"
source "$here/lib/netbed.sh"

netbed_setup dnssd-e2e
netbed_add_host a 11
netbed_add_host b 12
netbed_add_host o 13

# DNS-SD alone: no multicast announcements, no subnet sweep.
only_dnssd='"multicast_scan": false, "mdns_scan": true, "full_net_scan": false'
installation_start a "My Device" "$only_dnssd"
# B starts once A's name is established, as when a second computer with the same name joins later;
# two responders probing one name at the same instant may both rename.
installation_wait_log a "\[mDNS\] Advertising \"My Device\"" 10
deadline=$((SECONDS + 15))
until netbed_exec o timeout 3 avahi-browse -pt _tolmek-calvane._tcp 2>/dev/null | grep -q ';My\\032Device;'; do
  [ $SECONDS -lt $deadline ] || fail "A's service never appeared"
  sleep 0.5
done
installation_start b "My Device" "$only_dnssd"
fp_a="$(installation_fingerprint a)"
fp_b="$(installation_fingerprint b)"
[ "$fp_a" != "$fp_b" ] || fail "both installations have one fingerprint"

# O sees both services, under two names although both computers are called "My Device". The responder
# renames the second one after its probe found the name taken, so O looks until the picture settles.
browse="$work/browse.txt"
check_browse() {
  python3 - "$browse" "$fp_a" "$(netbed_ip a)" "$fp_b" "$(netbed_ip b)" <<'PY'
import sys
rows = [l.rstrip("\n").split(";") for l in open(sys.argv[1]) if l.startswith("=;eth0;IPv4;")]
found = {}
for fp, ip in ((sys.argv[2], sys.argv[3]), (sys.argv[4], sys.argv[5])):
    mine = [r for r in rows if '"fp=%s"' % fp in r[9]]
    if len(mine) != 1: sys.exit("no single service with fingerprint %s" % fp)
    r = mine[0]
    if r[7] != ip or r[8] != "41283": sys.exit("service of %s at %s:%s" % (fp, r[7], r[8]))
    for attr in ('"v=S10"', '"ip4=%s"' % ip):
        if attr not in r[9]: sys.exit("TXT of %s lacks %s: %s" % (fp, attr, r[9]))
    found[fp] = r[3]
names = sorted(found.values())
if names != ["My\\032Device", "My\\032Device\\032\\0352"]: sys.exit("names %s" % names)
print("services:", names)
PY
}
deadline=$((SECONDS + 25))
until netbed_exec o timeout 4 avahi-browse -rpt _tolmek-calvane._tcp >"$browse" 2>/dev/null; check_browse; do
  [ $SECONDS -lt $deadline ] || { cat "$browse"; fail "O did not see both services with their records"; }
  sleep 1
done
pass "O browses both installations with v, fp and ip4, and a shared name becomes unique"

# Each lists the other through DNS-SD alone, well within the few seconds of a resolve and one probe.
# The first to verify the other probes it with a hello, which registers it at the other side as well;
# that side then finds the service's endpoint already known.
for pair in "a b" "b a"; do
  set -- $pair
  installation_wait_log "$1" "\[mDNS\] (Verified|Using known endpoint) My Device.* at $(netbed_ip "$2"):41283" 20
  installation_wait_log "$1" "\[TCP\] Discovered My Device, $(netbed_ip "$2")" 5
done
pass "A and B register each other from DNS-SD"

# O announces a service with A's data: B probes A at the advertised address, expecting A's fingerprint.
netbed_spawn o "$work/publish-a.log" avahi-publish -s "Echo of A" _tolmek-calvane._tcp 41283 \
  v=S10 "fp=$fp_a" "ip4=$(netbed_ip a)"
publisher=$netbed_pid
installation_wait_log b "\[mDNS\] (Using known endpoint|Verified) Echo of A at $(netbed_ip a):41283" 20
kill "$publisher"
pass "a service announced by O with A's data leads B to A"

# A service pointing at a listener that is no installation registers nothing.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/o.key" -out "$work/o.crt" -days 1 -subj /CN=o \
  >/dev/null 2>&1
cat "$work/o.key" "$work/o.crt" >"$work/o.pem"
netbed_spawn o "$work/listener.log" socat -T 2 "OPENSSL-LISTEN:41999,fork,reuseaddr,verify=0,cert=$work/o.pem" /dev/null
netbed_spawn o "$work/publish-fake.log" avahi-publish -s "Not Calvane" _tolmek-calvane._tcp 41999 \
  v=S10 fp=0000000000000000000000000000000000000000 "ip4=$(netbed_ip o)"
installation_wait_log a "\[mDNS\] Could not verify any endpoint for Not Calvane in $(netbed_ip o)" 25
if installation_log a | grep -q "Discovered .*, $(netbed_ip o)"; then fail "A registered the impostor"; fi
pass "a service at a listener that is no installation registers nothing"

# B stops answering: A hears the service leave and drops B after its presence check.
installation_stop b
installation_wait_log a "\[mDNS\] Lost My Device.* at $(netbed_ip b)" 20
installation_wait_log a "\[TCP\] Removed My Device, $(netbed_ip b)" 30
pass "A drops B once it is gone"
