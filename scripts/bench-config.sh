#!/usr/bin/env bash
# Runs the configuration benchmark: a generated fleet of 64 devices (one kind has 16 serial
# ports) in the private test network; reading every port of a 16-port device, and every port plus
# the device information of all 64, through the real exchanges against bare TCP round trips.
# Needs root. NODEWEAVE_BENCH_BUILD=DIR uses an existing build directory instead of the release
# preset.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${NODEWEAVE_BENCH_BUILD:-}
if [ -z "$build" ]; then
  scripts/deps.sh
  cmake --preset release >/dev/null
  build=build/release
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target config_bench nodeweave-sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/src/sim/nodeweave-sim" --generate 64 --base-ip 198.18.32.1 --out "$work/fleet64.json"
scripts/testnet.sh --fleet "$work/fleet64.json" --sim "$build/src/sim/nodeweave-sim" -- \
  "$build/bench/config_bench" "$work/fleet64.json" 9 "$root/data/Portlyn.ini"
