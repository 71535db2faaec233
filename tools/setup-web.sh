# shellcheck shell=bash
# Sourced by tools/setup.sh --web: the browser build's tools (tools/web.sh).
# Uses setup.sh's step/log/fail, fetch_source, CACHE and SUDO.
#
# - Debian's emscripten (3.1.6) and chromium, from the machine's apt.
# - Emscripten's configuration in the set-up cache: Debian ships it with a
#   frozen, empty system-library cache, so set-up writes a copy whose cache
#   is "$CACHE/emscripten/cache" (filled once, on the first web build), and
#   its JavaScript tools find Debian's node-acorn through NODE_PATH.
# - zstd and libsoxr compiled for WebAssembly from Debian's source
#   packages, fetched like the others, built once into the cache.
# - puppeteer-core at the version tools/web/package-lock.json pins, into
#   build-web/browser-test (the page's test drives Debian's chromium with it).

# Node.js and npm are taken as the machine has them (any recent Node.js).
command -v node >/dev/null && command -v npm >/dev/null || fail "the browser build needs node and npm on PATH"
WEB_PACKAGES=(emscripten chromium)
web_installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${WEB_PACKAGES[@]}" 2>/dev/null \
                | awk '/ install ok installed$/ {print $1}' || true)
web_missing=()
for p in "${WEB_PACKAGES[@]}"; do
  grep -qxF "$p" <<<"$web_installed" || web_missing+=("$p")
done
if [ ${#web_missing[@]} -gt 0 ]; then
  step "installing ${web_missing[*]} (for the browser build)"
  aptlog="$(mktemp)"
  $SUDO apt-get update -qq >"$aptlog" 2>&1 || { cat "$aptlog" >&2; fail "apt-get update failed"; }
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${web_missing[@]}" \
    >"$aptlog" 2>&1 || { cat "$aptlog" >&2; fail "apt-get install failed: ${web_missing[*]}"; }
  rm -f "$aptlog"
fi

EMDIR="$CACHE/emscripten"
mkdir -p "$EMDIR/cache"
em_config="$(sed -e 's/^FROZEN_CACHE = True.*/FROZEN_CACHE = False/' /usr/share/emscripten/.emscripten; echo; echo "CACHE = '$EMDIR/cache'")"
if [ ! -f "$EMDIR/config" ] || [ "$(cat "$EMDIR/config")" != "$em_config" ]; then
  step "writing emscripten's configuration: its cache in $EMDIR/cache, its node modules from /usr/share/nodejs"
  printf '%s\n' "$em_config" >"$EMDIR/config"
fi
export EM_CONFIG="$EMDIR/config" NODE_PATH=/usr/share/nodejs

fetched=$(fetch_source libzstd trixie); read -r ZSTD_WEB_SRC ZSTD_WEB_VER <<<"$fetched"
fetched=$(fetch_source libsoxr trixie); read -r SOXR_WEB_SRC SOXR_WEB_VER <<<"$fetched"
# libsoxr calls its FFT through a table of pointers cast to other types,
# which WebAssembly traps; tools/patches/soxr-wasm-*.patch give those
# functions the types they are called with (a copy keyed like ymfm's).
SOXR_PATCHES=("$HERE"/patches/soxr-wasm-*.patch)
SOXR_KEY="$(cat "${SOXR_PATCHES[@]}" | sha256sum | cut -c1-12)"
SOXR_WASM_SRC="$CACHE/src/soxr-wasm-$SOXR_WEB_VER-$SOXR_KEY"
if [ ! -f "$SOXR_WASM_SRC/.done" ]; then
  step "patching libsoxr $SOXR_WEB_VER for WebAssembly"
  rm -rf "$SOXR_WASM_SRC" && mkdir -p "$SOXR_WASM_SRC"
  cp -a "$SOXR_WEB_SRC/." "$SOXR_WASM_SRC/"
  for p in "${SOXR_PATCHES[@]}"; do
    patch -d "$SOXR_WASM_SRC" -p1 --forward --batch <"$p" >>"$SOXR_WASM_SRC/patch.log" 2>&1 \
      || { cat "$SOXR_WASM_SRC/patch.log" >&2; fail "$(basename "$p") does not apply to libsoxr $SOXR_WEB_VER"; }
  done
  touch "$SOXR_WASM_SRC/.done"
fi
WASM_PREFIX="$CACHE/prefix/wasm-zstd-$ZSTD_WEB_VER-soxr-$SOXR_WEB_VER-$SOXR_KEY"
if [ ! -f "$WASM_PREFIX/.done" ]; then
  step "building zstd $ZSTD_WEB_VER and libsoxr $SOXR_WEB_VER for WebAssembly (once)"
  rm -rf "$WASM_PREFIX" "$CACHE/build/wasm-zstd" "$CACHE/build/wasm-soxr"
  wlog="$CACHE/wasm-libs-build.log"
  : >"$wlog"
  emcmake cmake -S "$ZSTD_WEB_SRC/build/cmake" -B "$CACHE/build/wasm-zstd" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$WASM_PREFIX" -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
      -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF \
      >>"$wlog" 2>&1 \
    && cmake --build "$CACHE/build/wasm-zstd" >>"$wlog" 2>&1 \
    && cmake --install "$CACHE/build/wasm-zstd" >>"$wlog" 2>&1 \
    || { tail -n 40 "$wlog" >&2; fail "zstd for WebAssembly failed"; }
  emcmake cmake -S "$SOXR_WASM_SRC" -B "$CACHE/build/wasm-soxr" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$WASM_PREFIX" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
      -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DWITH_CR32S=OFF -DWITH_CR64S=OFF -DWITH_VR32=OFF \
      -DWITH_AVFFT=OFF -DWITH_PFFFT=ON >>"$wlog" 2>&1 \
    && cmake --build "$CACHE/build/wasm-soxr" >>"$wlog" 2>&1 \
    && cmake --install "$CACHE/build/wasm-soxr" >>"$wlog" 2>&1 \
    || { tail -n 40 "$wlog" >&2; fail "libsoxr for WebAssembly failed"; }
  rm -rf "$CACHE/build/wasm-zstd" "$CACHE/build/wasm-soxr"
  touch "$WASM_PREFIX/.done"
fi

# The browser test's driver, at the pinned version, from the npm registry
# the machine's npm is configured with.
WEB_TEST_DIR="$HERE/../build-web/browser-test"
mkdir -p "$WEB_TEST_DIR"
if ! cmp -s "$HERE/web/package-lock.json" "$WEB_TEST_DIR/package-lock.json" || [ ! -d "$WEB_TEST_DIR/node_modules/puppeteer-core" ]; then
  step "installing puppeteer-core for the browser test (npm ci)"
  cp "$HERE/web/package.json" "$HERE/web/package-lock.json" "$WEB_TEST_DIR/"
  ( cd "$WEB_TEST_DIR" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund >npm.log 2>&1 ) \
    || { cat "$WEB_TEST_DIR/npm.log" >&2; fail "npm ci for the browser test failed"; }
fi

# A file of its own beside deps.env, which a set-up without --web rewrites.
cat >"$CACHE/deps-web.env" <<ENV
MW_EM_CONFIG=$EMDIR/config
MW_WASM_PREFIX=$WASM_PREFIX
MW_ZSTD_WEB_SOURCE=$ZSTD_WEB_SRC
MW_SOXR_WEB_SOURCE=$SOXR_WEB_SRC
ENV
