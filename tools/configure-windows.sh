#!/usr/bin/env bash
# Configures a Windows cross-build folder (preset "windows") against the
# libraries tools/setup-windows.sh prepared.
# usage: tools/configure-windows.sh BUILD_DIR [extra cmake arguments...]
# The extra arguments must name an mwasm that runs here, built by a Linux
# build: -DMW_HOST_MWASM=build/tools/asm/mwasm (paths from the source folder).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:?usage: configure-windows.sh BUILD_DIR [cmake args]}"; shift
ENV_FILE="${MW_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mirewick}/deps-win64.env"
[ -f "$ENV_FILE" ] || { echo "configure-windows: run tools/setup-windows.sh first" >&2; exit 1; }
set -a
# shellcheck disable=SC1090
source "$ENV_FILE"
set +a
cd "$ROOT"
cmake --preset windows -B "$BUILD" "$@" >/dev/null
