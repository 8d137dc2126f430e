#!/usr/bin/env bash
# Runs the firmware benchmark in the private test network: a 1 MiB image in each transfer mode
# against the stop-and-wait floor of the same blocks on a bare socket, and 8 devices 4 at once
# against one. Needs root. NODEWEAVE_BENCH_BUILD=DIR uses an existing build directory instead of
# the release preset.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${NODEWEAVE_BENCH_BUILD:-}
if [ -z "$build" ]; then
  scripts/deps.sh
  cmake --preset release >/dev/null
  build=build/release
fi
cmake --build "$build" -j 2 --target firmware_bench nodeweave-sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts/testnet.sh --fleet "$root/bench/firmware-bench-fleet.json" --sim "$build/src/sim/nodeweave-sim" -- \
  "$build/bench/firmware_bench" "$work" 3
