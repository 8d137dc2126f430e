#!/usr/bin/env bash
# Runs the discovery benchmark: a generated fleet of 512 devices in the private test network,
# 20 broadcast bursts through the real pipeline against a bare receiver, then the desktop program
# listing them (rows, event-loop stalls, memory against a bare Qt window). Needs root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" --target discovery_bench gui_bench nodeweave-sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/release/src/sim/nodeweave-sim --generate 512 --base-ip 198.18.16.1 --out "$work/fleet512.json"
echo "== discovery through the real pipeline against a bare receiver"
scripts/testnet.sh --fleet "$work/fleet512.json" --sim build/release/src/sim/nodeweave-sim -- \
  build/release/bench/discovery_bench 512 20
echo "== the desktop program listing the fleet"
QT_QPA_PLATFORM=offscreen scripts/testnet.sh --fleet "$work/fleet512.json" --sim build/release/src/sim/nodeweave-sim -- \
  build/release/bench/gui_bench 512 10
echo "== settings export: sequential against concurrent (scripts/bench-settings.sh)"
NODEWEAVE_BENCH_BUILD=build/release scripts/bench-settings.sh
echo "== firmware transfers against the stop-and-wait floor (scripts/bench-firmware.sh)"
NODEWEAVE_BENCH_BUILD=build/release scripts/bench-firmware.sh
echo "== virtual COM ports: nodeweave-vcomd against socat (scripts/bench-vcom.sh)"
NODEWEAVE_BENCH_BUILD=build/release scripts/bench-vcom.sh
