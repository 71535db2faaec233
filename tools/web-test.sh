#!/usr/bin/env bash
# The page's test: the site (tools/web.sh) in Debian's headless chromium,
# driven through the DevTools protocol with puppeteer-core (set up by
# tools/setup.sh --web), compared with the native program in NATIVE_BUILD.
# usage: tools/web-test.sh [NATIVE_BUILD_DIR] (default: build)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NATIVE="$(cd "${1:-$ROOT/build}" && pwd)"
SITE="$ROOT/build-web/site"
DRIVER="$ROOT/build-web/browser-test"
[ -f "$SITE/index.html" ] || { echo "web-test: build the site first (tools/web.sh)" >&2; exit 1; }
[ -d "$DRIVER/node_modules/puppeteer-core" ] || { echo "web-test: run tools/setup.sh --web first" >&2; exit 1; }
WORK="$(mktemp -d "${TMPDIR:-/tmp}/mw-web-test.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
cp "$ROOT/tools/web/page_test.mjs" "$DRIVER/"
cd "$DRIVER"
node page_test.mjs "$SITE" "$NATIVE/src/app/mirewick" "$NATIVE/tests/system/mw-fake-set" "$WORK"
