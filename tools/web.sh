#!/usr/bin/env bash
# Builds the page: build-web/site/ is a static folder any web server can
# serve (index.html, the script, the WebAssembly module with the demo set
# built in, the licences). Needs the native build's assembler (the demo's
# programs are assembled at build time), so it builds that first.
# usage: tools/web.sh [NATIVE_BUILD_DIR] (default: build)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NATIVE="${1:-$ROOT/build}"
CACHE="${MW_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mirewick}"
for env_file in "$CACHE/deps.env" "$CACHE/deps-web.env"; do
  [ -f "$env_file" ] || { echo "web: run tools/setup.sh --web first" >&2; exit 1; }
  # shellcheck disable=SC1090
  source "$env_file"
done
export EM_CONFIG="$MW_EM_CONFIG" NODE_PATH=/usr/share/nodejs
JOBS="${MW_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}"

if [ ! -x "$NATIVE/tools/asm/mwasm" ]; then
  bash "$ROOT/tools/configure.sh" "$NATIVE" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$NATIVE" -j "$JOBS" --target mwasm
fi
OUT="$ROOT/build-web"
mkdir -p "$OUT"
# emcmake says its command line on stderr: kept in a log, shown when it fails
emcmake cmake -S "$ROOT" -B "$OUT/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DMW_HOST_MWASM="$(cd "$NATIVE" && pwd)/tools/asm/mwasm" -DMW_YMFM_DIR="$MW_YMFM_DIR" \
  -DMW_WASM_PREFIX="$MW_WASM_PREFIX" -DMW_ZSTD_WEB_SOURCE="$MW_ZSTD_WEB_SOURCE" \
  -DMW_SOXR_WEB_SOURCE="$MW_SOXR_WEB_SOURCE" >"$OUT/configure.log" 2>&1 \
  || { cat "$OUT/configure.log" >&2; exit 1; }
cmake --build "$OUT/wasm" -j "$JOBS" --target mirewick_web
rm -rf "$OUT/site"
cp -a "$OUT/wasm/site" "$OUT/site"
echo "web: $OUT/site"
