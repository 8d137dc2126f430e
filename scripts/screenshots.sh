#!/usr/bin/env bash
# Renders every window and dialog of the desktop program under Xvfb, in English and in Simplified
# Chinese, into a folder (default build/screenshots). Opens no socket.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=${1:-build/screenshots}
scripts/deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug --target gui_screenshots nodeweave_translations
mkdir -p "$out/en" "$out/zh_CN"
xvfb-run -a -s "-screen 0 1280x800x24" build/debug/tests/gui/gui_screenshots "$out/en"
xvfb-run -a -s "-screen 0 1280x800x24" build/debug/tests/gui/gui_screenshots "$out/zh_CN" build/debug/lang/zh_CN
