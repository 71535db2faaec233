#!/usr/bin/env bash
# Sets up everything, builds the program and runs its main job.
# usage: tools/play.sh [ROM_PATH] [more mirewick options...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash tools/setup.sh
bash tools/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target mirewick
if [ $# -eq 0 ]; then
  echo "Give the path of gloamrot.zip or of a folder with its 30 files, e.g.:" >&2
  echo "  bash tools/play.sh ~/roms/gloamrot.zip" >&2
  exit 2
fi
exec build/src/app/mirewick --prepare "$@"
