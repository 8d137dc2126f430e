#!/usr/bin/env bash
# The part of the demo that runs inside the workstation namespace of the private test network.
#   demo-inside.sh window            the table, then the desktop program in a window
#   demo-inside.sh screenshot FILE   the table, then a screenshot of the desktop program's window
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/build/debug/src/cli/nodeweave" search --wait 2
case "${1:-}" in
  window)
    echo "Opening the desktop program on the same fleet (close its window to end the demo)..."
    "$root/build/debug/src/gui/nodeweave-utility"
    ;;
  screenshot)
    NODEWEAVE_SCREENSHOT="$2" NODEWEAVE_SCREENSHOT_DELAY=2500 "$root/build/debug/src/gui/nodeweave-utility"
    if [ -s "$2" ]; then
      echo "No display here: the desktop program ran under Xvfb; its main window is in $2"
    else
      echo "demo: the desktop program wrote no screenshot" >&2
      exit 1
    fi
    ;;
esac
