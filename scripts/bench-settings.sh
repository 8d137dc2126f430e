#!/usr/bin/env bash
# Runs the settings export benchmark: 64 simulated 4-port devices in the private test network,
# exported one after the other and eight at a time in the same run; prints the ratio and checks
# that both ways wrote the same bytes. Needs root. NODEWEAVE_BENCH_BUILD=DIR uses an existing
# build directory instead of the release preset.
#
# Two fleets: devices that answer every request 20 ms late, as devices on a real network take a
# while to turn a request round (the case the concurrent export is for; goal: ratio <= 0.25), and
# devices that answer at once, where both ways share the simulator's and the machine's CPU.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${NODEWEAVE_BENCH_BUILD:-}
if [ -z "$build" ]; then
  scripts/deps.sh
  cmake --preset release >/dev/null
  build=build/release
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target settings_export_bench nodeweave-sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 64 devices of one 4-port model, each port in another link mode; $1 = reply delay in ms.
fleet() {
  local delay=$1
  printf '{"description": "settings export benchmark", "devices": [\n'
  for i in $(seq 1 64); do
    sep=$([ "$i" -lt 64 ] && echo , || true)
    printf '  {"model": "NS-2104", "ip": "198.18.48.%d", "mac": "02:4E:57:48:00:%02X", "serial_ports": 4, "protocol_level": 1,\n' "$i" "$i"
    printf '   "faults": {"reply_delay_ms": %d}, "snmp_name": "bench-%d",\n' "$delay" "$i"
    printf '   "ports": [{"baud": 19200, "link_mode": 1, "link_port": 4001},\n'
    printf '     {"link_mode": 2, "link_ip": "198.18.0.1", "link_port": 5001}, {"link_mode": 3, "link_ip": "198.18.0.1",\n'
    printf '      "link_port": 5002, "udp_local_port": 4003}, {"new_delimiter": true, "sn_flags": 1, "sn_timer": 20}]}%s\n' "$sep"
  done
  printf ']}\n'
}
for delay in 20 0; do
  echo "== devices answering ${delay} ms late"
  fleet "$delay" > "$work/fleet64.json"
  scripts/testnet.sh --fleet "$work/fleet64.json" --sim "$build/src/sim/nodeweave-sim" -- \
    "$build/bench/settings_export_bench" "$work/fleet64.json" "$root/data/Portlyn.ini" "$work/out" 3 8
done
