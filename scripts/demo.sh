#!/usr/bin/env bash
# The demo: builds everything, makes the private test network with the bundled simulated fleet and
# runs a broadcast search in it, printing the devices found. Needs root for the network namespaces.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ "$(id -u)" -ne 0 ]; then
  echo "demo.sh: the private test network needs root (sudo scripts/demo.sh)" >&2
  exit 1
fi
scripts/deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$(nproc 2>/dev/null || echo 2)" --target nodeweave nodeweave-sim

fleet=${1:-data/demo-fleet.json}
echo "Searching the simulated fleet of $fleet in the private test network..."
scripts/testnet.sh --fleet "$fleet" --sim build/debug/src/sim/nodeweave-sim -- \
  build/debug/src/cli/nodeweave search --wait 2
