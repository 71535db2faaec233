#!/usr/bin/env bash
# Sets up everything, builds the normal and the sanitizer flavour, and runs the
# whole test suite in both, then the page in headless chromium, then the
# Windows cross build under Wine, then packs and checks the release packages.
# Exits non-zero when anything fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash tools/setup.sh --web
JOBS="$(nproc)"

bash tools/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 900

# The page: the browser build, and its test in headless chromium against
# the normal build's program.
bash tools/web.sh build
bash tools/web-test.sh build

bash tools/configure.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DMW_SANITIZE=ON -DMW_BUILD_BENCH=OFF
cmake --build build-asan -j "$JOBS"
ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 1800

# Fuzzing: every target builds and runs a few seconds from its seeds and its
# regression inputs (tools/fuzz.sh SECONDS for longer runs).
bash tools/fuzz.sh 8

# Windows: cross-built with MinGW-w64, its suites and the program run under
# Wine, the program's dumps compared with the normal build's above.
bash tools/test-windows.sh build build-win

# The release packages, packed from the normal and Windows builds above
# (the configurations tools/package.sh builds from clean trees) and checked
# as a player installs or unpacks them.
built_packages="$(bash tools/package.sh --from build build-win --out build-packages)"
mapfile -t packages <<<"$built_packages"
bash tools/check-packages.sh build "${packages[0]}" "${packages[1]}"
echo "All tests passed (normal, sanitizer, page, fuzzing and Windows builds, release packages)."
