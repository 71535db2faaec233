#!/usr/bin/env bash
# Sets up everything, builds the program and runs its main job.
# usage: tools/play.sh                   run the demo (a window where a display
#                                        exists, else a probe run that writes
#                                        its frame picture and sound)
#        tools/play.sh ROM_PATH [options] play the named ROM set (prepared
#                                        on first use)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash tools/setup.sh
bash tools/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target mirewick mwdemo
if [ $# -gt 0 ]; then
  exec build/src/app/mirewick "$@"
fi

# The demo: the project's own set, written and prepared under the data folder.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  if build/src/app/mirewick --demo; then
    exit 0
  fi
  echo "No window or sound device could be opened; running the demo headless instead." >&2
fi
OUT="$ROOT/build/demo"
mkdir -p "$OUT"
build/src/app/mirewick --demo --probe 600 --probe-out "$OUT" --wav "$OUT/demo.wav"
build/tools/demo/mwdemo --png "$OUT/last_frame.ppm" "$OUT/demo.png" >/dev/null
echo
echo "Frame image: $OUT/last_frame.ppm (as PNG: $OUT/demo.png)"
echo "Sound:       $OUT/demo.wav (48000 Hz stereo, 10 seconds)"
