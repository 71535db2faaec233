#!/usr/bin/env bash
# Builds the release packages from clean trees: the Debian package
# mirewick_<version>_amd64.deb and the Windows zip
# mirewick-<version>-windows-x64.zip, written to OUT (default
# build-packages/). The Linux tree is the normal build's configuration
# (RelWithDebInfo; CPack strips the program, as Debian does), the Windows
# tree the "windows" preset's; neither builds tests or the benchmark.
# usage: tools/package.sh [--out OUT]
#        tools/package.sh --from LINUX_BUILD WINDOWS_BUILD [--out OUT]
# --from packs two trees that are already built in those configurations
# instead (the test command's normal and Windows builds) without building
# anything again.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
OUT="build-packages"
LINUX_BUILD=""
WIN_BUILD=""
while [ $# -gt 0 ]; do
  case "$1" in
    --out) OUT="${2:?--out needs a folder}"; shift 2 ;;
    --from) LINUX_BUILD="${2:?--from needs two build folders}"; WIN_BUILD="${3:?--from needs two build folders}"; shift 3 ;;
    *) echo "usage: tools/package.sh [--from LINUX_BUILD WINDOWS_BUILD] [--out OUT]" >&2; exit 2 ;;
  esac
done
JOBS="$(nproc)"

if [ -z "$LINUX_BUILD" ]; then
  bash tools/setup-windows.sh # runs tools/setup.sh first
  LINUX_BUILD="build-package/linux"
  WIN_BUILD="build-package/windows"
  rm -rf "$LINUX_BUILD" "$WIN_BUILD"
  bash tools/configure.sh "$LINUX_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMW_BUILD_TESTS=OFF -DMW_BUILD_BENCH=OFF
  cmake --build "$LINUX_BUILD" -j "$JOBS"
  bash tools/configure-windows.sh "$WIN_BUILD" -DMW_BUILD_TESTS=OFF -DMW_HOST_MWASM="$ROOT/$LINUX_BUILD/tools/asm/mwasm"
  cmake --build "$WIN_BUILD" -j "$JOBS"
fi

mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
rm -f "$OUT"/mirewick_*_amd64.deb "$OUT"/mirewick-*-windows-x64.zip
for tree in "$LINUX_BUILD" "$WIN_BUILD"; do
  if ! grep -q '^set(CPACK_GENERATOR' "$tree/CPackConfig.cmake" 2>/dev/null; then
    echo "package: $tree has no package configuration (see its CMake output)" >&2
    exit 1
  fi
  log="$OUT/cpack-$(basename "$tree").log"
  ( cd "$tree" && cpack -B "$OUT" >"$log" 2>&1 ) || { cat "$log" >&2; echo "package: cpack failed in $tree" >&2; exit 1; }
  rm -f "$log"
done
rm -rf "$OUT/_CPack_Packages"
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$LINUX_BUILD/CPackConfig.cmake")"
echo "$OUT/mirewick_${version}_amd64.deb"
echo "$OUT/mirewick-${version}-windows-x64.zip"
