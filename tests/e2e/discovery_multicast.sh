#!/usr/bin/env bash
# UDP multicast between two installations A and B and an observer O on one bridged link: O receives A's
# announcements "S10|<fingerprint>|<port>" as bursts of three about 120 ms apart with a TTL of 1, and the
# "exit" announcement when A ends; each installation lists the other through multicast alone and drops
# it on its exit announcement; a datagram forged by O only leads to a probe of O, which is no
# installation and is not registered.
# Usage: discovery_multicast.sh <build dir>. Runs only inside the namespace scripts/test makes.
set -euo pipefail

build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib/desktop.sh"
source "$here/lib/netbed.sh"

netbed_setup multicast-e2e
netbed_add_host a 11 none
netbed_add_host b 12 none
netbed_add_host o 13 none

# O's receiver: one line per datagram with its arrival time (ms), sender, TTL and payload.
cat >"$work/receiver.py" <<'EOF'
import socket, struct, sys, time
group, port, local = sys.argv[1], int(sys.argv[2]), sys.argv[3]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", port))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(group) + socket.inet_aton(local))
s.setsockopt(socket.IPPROTO_IP, getattr(socket, "IP_RECVTTL", 12), 1)
print("listening", flush=True)
while True:
    data, anc, _, src = s.recvmsg(2048, socket.CMSG_SPACE(4))
    ttl = next((struct.unpack("i", d[:4])[0] for lvl, typ, d in anc if typ == getattr(socket, "IP_TTL", 2)), -1)
    print("%d %s %d %s" % (int(time.monotonic() * 1000), src[0], ttl, data.decode("utf-8", "replace")), flush=True)
EOF
received="$work/received.txt"
netbed_spawn o "$received" python3 -u "$work/receiver.py" 224.0.0.192 41283 "$(netbed_ip o)"
for _ in $(seq 50); do grep -q listening "$received" && break; sleep 0.1; done

only_multicast='"multicast_scan": true, "mdns_scan": false, "full_net_scan": false'
installation_start a "Computer A" "$only_multicast"
fp_a="$(installation_fingerprint a)"
[ -n "$fp_a" ] || fail "no fingerprint from A"

# A burst: three datagrams from A, each 80..300 ms after the one before, all with TTL 1.
deadline=$((SECONDS + 15))
until [ "$(grep -c " $(netbed_ip a) .* S10|$fp_a|41283\$" "$received" || true)" -ge 3 ]; do
  [ $SECONDS -lt $deadline ] || fail "O did not receive three announcements from A"
  sleep 0.2
done
python3 - "$received" "$(netbed_ip a)" "S10|$fp_a|41283" <<'EOF' || fail "no burst of three 120 ms apart with TTL 1"
import sys
rows = [l.split(" ", 3) for l in open(sys.argv[1]) if l[0].isdigit()]
rows = [(int(t), int(ttl)) for t, src, ttl, payload in rows if src == sys.argv[2] and payload.strip() == sys.argv[3]]
assert all(ttl == 1 for _, ttl in rows), rows
times = [t for t, _ in rows]
ok = any(80 <= times[i + 1] - times[i] <= 300 and 80 <= times[i + 2] - times[i + 1] <= 300 for i in range(len(times) - 2))
print("announcement times (ms):", [t - times[0] for t in times])
sys.exit(0 if ok else 1)
EOF
pass "O receives A's announcement S10|fingerprint|41283 as a burst 120 ms apart with TTL 1"

# B comes up: each lists the other from the announcements alone.
installation_start b "Computer B" "$only_multicast"
installation_wait_log a "\[TCP\] Discovered Computer B, $(netbed_ip b)" 15
installation_wait_log b "\[TCP\] Discovered Computer A, $(netbed_ip a)" 15
pass "A and B register each other from multicast announcements"

# A forged announcement from O names a listener that is no installation: A only probes it.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/o.key" -out "$work/o.crt" -days 1 -subj /CN=o >/dev/null 2>&1
cat "$work/o.key" "$work/o.crt" >"$work/o.pem"
netbed_spawn o "$work/listener.log" socat -T 2 "OPENSSL-LISTEN:41999,fork,reuseaddr,verify=0,cert=$work/o.pem" /dev/null
sleep 0.5
netbed_exec o python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(sys.argv[1]))
s.sendto(b"S10|0123456789abcdef0123456789abcdef01234567|41999", ("224.0.0.192", 41283))
' "$(netbed_ip o)"
installation_wait_log a "\[UDP\] Announcement from $(netbed_ip o); TCP endpoint $(netbed_ip o):41999" 10
installation_wait_log a "\[TCP\] Failed /HELLO to $(netbed_ip o):41999" 15
if installation_log a | grep -q "Discovered .*, $(netbed_ip o)"; then fail "A registered the forged sender"; fi
pass "a forged datagram leads only to a probe, and the listener that is no installation is not registered"

# B exits: its exit announcement reaches O and makes A drop B.
fp_b="$(installation_fingerprint b)"
installation_stop b
installation_wait_log a "\[UDP\] Exit announcement from $(netbed_ip b)" 10
grep -q " $(netbed_ip b) 1 S10|$fp_b|exit\$" "$received" || fail "O did not receive B's exit announcement"
pass "B's exit announcement reaches O and A drops B"
