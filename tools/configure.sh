#!/usr/bin/env bash
# Configures a build folder against the dependencies tools/setup.sh prepared.
# usage: tools/configure.sh BUILD_DIR [extra cmake arguments...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:?usage: configure.sh BUILD_DIR [cmake args]}"; shift
ENV_FILE="${MW_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mirewick}/deps.env"
[ -f "$ENV_FILE" ] || { echo "configure: run tools/setup.sh first" >&2; exit 1; }
# shellcheck disable=SC1090
source "$ENV_FILE"
cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DMW_SDL3_PREFIX="$MW_SDL3_PREFIX" -DMW_SDL3_STATIC_PREFIX="${MW_SDL3_STATIC_PREFIX:-}" \
  -DMW_SDL3_SOURCE="${MW_SDL3_SOURCE:-}" -DMW_IMGUI_DIR="$MW_IMGUI_DIR" -DMW_YMFM_DIR="$MW_YMFM_DIR" \
  "$@" >/dev/null
