#!/usr/bin/env bash
# Renders every window and dialog of the desktop program under Xvfb, in English and in Simplified
# Chinese, at scale 1 and at scale 2 (QT_SCALE_FACTOR=2, into en@2x and zh_CN@2x), into a folder
# (default build/screenshots). Opens no socket.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=${1:-build/screenshots}
scripts/deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug --target gui_screenshots nodeweave_translations
mkdir -p "$out/en" "$out/zh_CN" "$out/en@2x" "$out/zh_CN@2x"
xvfb-run -a -s "-screen 0 1280x800x24" build/debug/tests/gui/gui_screenshots "$out/en"
xvfb-run -a -s "-screen 0 1280x800x24" build/debug/tests/gui/gui_screenshots "$out/zh_CN" build/debug/lang/zh_CN
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2560x1600x24" build/debug/tests/gui/gui_screenshots "$out/en@2x"
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2560x1600x24" build/debug/tests/gui/gui_screenshots "$out/zh_CN@2x" \
  build/debug/lang/zh_CN
