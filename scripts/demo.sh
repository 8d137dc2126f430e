#!/usr/bin/env bash
# The demo: builds everything, makes the private test network with the bundled simulated fleet,
# prints the devices a broadcast search finds there, and then shows the desktop program on the same
# fleet: in a window when a display is available, otherwise rendered under Xvfb into a screenshot
# of the main window whose path it prints. Needs root for the network namespaces.
#   scripts/demo.sh [FLEET.json]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ "$(id -u)" -ne 0 ]; then
  echo "demo.sh: the private test network needs root (sudo scripts/demo.sh)" >&2
  exit 1
fi
scripts/deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$(nproc 2>/dev/null || echo 2)" \
  --target nodeweave nodeweave-sim nodeweave-utility nodeweave_translations

fleet=${1:-data/demo-fleet.json}
shot="$root/build/demo-main-window.png"
# The demo keeps its settings apart from the user's own.
demo_config=$(mktemp -d)
trap 'rm -rf "$demo_config"' EXIT
export XDG_CONFIG_HOME="$demo_config" XDG_RUNTIME_DIR="$demo_config"

echo "Searching the simulated fleet of $fleet in the private test network..."
if [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null 2>&1 && xdpyinfo >/dev/null 2>&1; then
  scripts/testnet.sh --fleet "$fleet" --sim build/debug/src/sim/nodeweave-sim -- \
    scripts/demo-inside.sh window
else
  rm -f "$shot"
  xvfb-run -a -s "-screen 0 1280x800x24" \
    scripts/testnet.sh --fleet "$fleet" --sim build/debug/src/sim/nodeweave-sim -- \
    scripts/demo-inside.sh screenshot "$shot"
fi
