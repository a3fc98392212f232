#!/usr/bin/env bash
# Discovery timings on a bridged test network (tests/e2e/lib/netbed.sh): how long after B starts until A
# lists B, through DNS-SD alone, multicast alone and a subnet sweep alone, and how long a sweep of the
# whole /24 takes. Prints each figure next to the bound the discovery rules imply. Needs root for the
# namespaces; enters a network namespace of its own, so nothing leaves the machine.
# Usage: bench/discovery_bench.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-${CALVANE_BUILD_DIR:-$root/build}}" && pwd)"
source "$root/bench/lib/isolate.sh"
bench_isolate --mount -- "$0" "$build"
mount --make-rprivate / 2>/dev/null || true
mkdir -p /run/netns && mount -t tmpfs tmpfs /run/netns

source "$root/tests/e2e/lib/desktop.sh"
source "$root/tests/e2e/lib/netbed.sh"
netbed_app="$build/bench/discovery_peer"
[ -x "$netbed_app" ] || { echo "missing $netbed_app: build first" >&2; exit 1; }

work="$(mktemp -d /tmp/calvane-discovery-bench.XXXXXX)"
trap 'netbed_teardown; rm -rf "$work"' EXIT

now_ms() { date +%s%3N; }
wait_line() {  # host regex seconds -> prints elapsed ms since $t0
  installation_wait_log "$1" "$2" "$3"
  echo $(($(now_ms) - t0))
}

run_method() {  # label settings regex-on-A bound-ms [extra args of A]
  local label="$1" settings="$2" pattern="$3" bound="$4"; shift 4
  netbed_dir="$work/$label"
  mkdir -p "$netbed_dir"
  netbed_init "$netbed_dir"
  netbed_add_host a 11
  netbed_add_host b 12
  installation_start a "Bench A" "$settings" "$@"
  t0=$(now_ms)
  installation_start b "Bench B" "$settings"
  local elapsed
  elapsed=$(wait_line a "$pattern" 60)
  printf '%-10s B listed by A after %6d ms (bound %d ms)\n' "$label" "$elapsed" "$bound"
  netbed_teardown
  netbed_ns=() netbed_addr=() netbed_anchor=() installation_pid=() installation_logfile=() e2e_pids=()
}

# DNS-SD: the responder's probe and announcement (~1 s), a resolve and one hello probe (2 s time-outs).
run_method dnssd '"multicast_scan": false, "mdns_scan": true, "full_net_scan": false' \
  "\[TCP\] Discovered Bench B, 10.77.0.12" 5000
# Multicast: B's forced announcement at its start, then one hello probe.
run_method multicast '"multicast_scan": true, "mdns_scan": false, "full_net_scan": false' \
  "\[TCP\] Discovered Bench B, 10.77.0.12" 3000
# Sweep: B announces nothing; A's smart scan sweeps 10.77.0.0/24 once B runs: 252 info probes of 2 s
# time-out, 85 at a time, so 3 rounds.
netbed_dir="$work/sweep"
mkdir -p "$netbed_dir"
netbed_init "$netbed_dir"
netbed_add_host a 11 none
netbed_add_host b 12 none
quiet='"multicast_scan": false, "mdns_scan": false, "full_net_scan": true'
installation_start b "Bench B" "$quiet"
installation_start a "Bench A" "$quiet"
t0=$(now_ms)
netbed_input a scan
found=$(wait_line a "\[TCP\] Discovered Bench B, 10.77.0.12" 60)
swept=$(wait_line a "^result scan" 60)
printf '%-10s B listed by A after %6d ms of the sweep (bound 2000 ms)\n' sweep "$found"
printf '%-10s /24 sweep took      %6d ms (bound %d ms: 3 rounds of 2 s time-outs)\n' sweep "$swept" 6500
