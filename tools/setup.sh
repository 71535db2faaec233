#!/usr/bin/env bash
# Installs everything Mirewick needs to build and test on Debian 12, as root.
# Idempotent. Each step that takes more than a few seconds (installing
# packages, fetching a source package, building or patching a library) says
# so in one line on stderr; once everything is in place it prints nothing
# (MW_SETUP_VERBOSE=1 adds the details). Three libraries that Debian 12
# lacks (SDL3, Dear ImGui, ymfm) come from Debian's own source packages of
# later suites, fetched through a private apt configuration and built once
# into a cache outside the clone; ymfm gets small patches (tools/patches).
#
# "--web" adds the browser build's tools (tools/web.sh): Debian's emscripten
# and chromium, emscripten's configuration and cache under the set-up cache,
# zstd and libsoxr compiled for WebAssembly from Debian's source packages,
# and the browser test's puppeteer-core (tools/web/package-lock.json).
set -euo pipefail
WEB=0
PRINT_ENV=0
for arg in "$@"; do
  case "$arg" in
    --web) WEB=1 ;;
    --print-env) PRINT_ENV=1 ;;
    *) echo "setup: unknown argument $arg" >&2; exit 2 ;;
  esac
done
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

log() { [ -n "${MW_SETUP_VERBOSE:-}" ] && echo "setup: $*" >&2 || true; }
step() { echo "setup: $*" >&2; }
fail() { echo "setup: $*" >&2; exit 1; }

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev libarchive-dev zlib1g-dev libzstd-dev libpng-dev
  libsoxr-dev liblua5.4-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
  fonts-dejavu-core xvfb xauth xdotool unzip
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
  libxss-dev libxkbcommon-dev libpulse-dev libasound2-dev libudev-dev
  libdbus-1-dev libgl-dev libegl-dev libgles-dev
  debian-archive-keyring ca-certificates patch
  retroarch retroarch-dev dbus
)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

# One query for all of them (a query costs a noticeable fraction of a second).
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${APT_PACKAGES[@]}" 2>/dev/null \
            | awk '/ install ok installed$/ {print $1}' || true)
missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! grep -qxF "$p" <<<"$installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${#missing[@]} Debian packages"
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  mkdir -p "${TMPDIR:-/tmp}"
  aptlog="$(mktemp)"
  $SUDO apt-get update -qq >"$aptlog" 2>&1 || { cat "$aptlog" >&2; fail "apt-get update failed"; }
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$aptlog" 2>&1 \
    || { cat "$aptlog" >&2; fail "apt-get install failed: ${missing[*]}"; }
  rm -f "$aptlog"
fi

# The fuzzing compiler (tools/fuzz.sh): the newest clang that Debian 12
# offers together with its libFuzzer runtime.
fuzz_clang_present() {
  local v
  for v in 22 19 16; do
    if [ "$(dpkg-query -W -f='${Status}\n' "clang-$v" "libclang-rt-$v-dev" 2>/dev/null | grep -c 'install ok installed')" = 2 ]; then
      return 0
    fi
  done
  return 1
}
if ! fuzz_clang_present; then
  step "installing clang with libFuzzer (for fuzzing)"
  export DEBIAN_FRONTEND=noninteractive
  aptlog="$(mktemp)"
  $SUDO apt-get update -qq >"$aptlog" 2>&1 || { cat "$aptlog" >&2; fail "apt-get update failed"; }
  fuzz_installed=""
  for v in 22 19 16; do
    if apt-cache show "clang-$v" "libclang-rt-$v-dev" >/dev/null 2>&1; then
      log "installing clang-$v and libclang-rt-$v-dev"
      $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "clang-$v" "libclang-rt-$v-dev" \
        >"$aptlog" 2>&1 || { cat "$aptlog" >&2; fail "apt-get install clang-$v failed"; }
      fuzz_installed="$v"
      break
    fi
  done
  rm -f "$aptlog"
  [ -n "$fuzz_installed" ] || fail "no clang with libFuzzer (clang-22, -19 or -16) in the package lists"
fi

CACHE="${MW_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mirewick}"
APTDIR="$CACHE/apt"
mkdir -p "$APTDIR/lists/partial" "$APTDIR/cache/archives/partial" "$CACHE/src"

# The private configuration: Debian's source indexes of later suites, from
# the archive this machine's apt already uses (tools/apt-sources.sh). Written
# when missing and whenever the indexes are refreshed, so a machine whose
# sources are all cached needs no archive at all; tools/setup-windows.sh
# fetches through it too.
# shellcheck source=tools/apt-sources.sh
source "$HERE/apt-sources.sh"
KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg
write_source_list() {
  local uri
  uri=$(archive_uri) || exit 1
  cat >"$APTDIR/sources.list" <<SRC
deb-src [signed-by=$KEYRING] $uri trixie main
deb-src [signed-by=$KEYRING] $uri forky main
SRC
}
[ -f "$APTDIR/sources.list" ] || write_source_list
APTOPTS=(-o "Dir::Etc::SourceList=$APTDIR/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
         -o "Dir::State::Lists=$APTDIR/lists" -o "Dir::Cache=$APTDIR/cache"
         -o "APT::Sandbox::User=root" -q=2)

lists_fresh() {
  # refresh the private indexes at most once a day
  local stamp="$APTDIR/lists/.stamp"
  [ -f "$stamp" ] && [ -n "$(find "$stamp" -mmin -1440 2>/dev/null)" ]
}
update_lists() {
  if ! lists_fresh; then
    write_source_list
    step "updating the source package indexes"
    apt-get "${APTOPTS[@]}" update >/dev/null 2>"$APTDIR/update.log" || { cat "$APTDIR/update.log" >&2; fail "source index update failed"; }
    touch "$APTDIR/lists/.stamp"
  fi
}

# version of source package $1 in suite $2
src_version() {
  apt-cache "${APTOPTS[@]}" showsrc "$1" 2>/dev/null | awk -v want="$1" '
    /^Package:/ {p=$2} /^Version:/ {v=$2} /^Directory:/ {}
    /^$/ { if (p==want && v!="") print v; p=""; v="" }
    END { if (p==want && v!="") print v }'
}

# fetch $1/$2 (package/suite) into the cache; echoes the unpacked folder
fetch_source() {
  local pkg="$1" suite="$2" minver="${3:-}"
  local dir="$CACHE/src/$pkg-$suite"
  if [ -f "$dir/.done" ]; then cat "$dir/.done"; return; fi
  update_lists
  step "fetching the source package $pkg ($suite)"
  rm -rf "$dir" && mkdir -p "$dir"
  ( cd "$dir" && apt-get "${APTOPTS[@]}" source --download-only "$pkg/$suite" >/dev/null 2>"$dir/fetch.log" ) \
    || { cat "$dir/fetch.log" >&2; fail "could not fetch $pkg/$suite"; }
  local dscs=("$dir"/*.dsc); local dsc="${dscs[0]}"
  local ver; ver=$(awk '/^Version:/ {print $2; exit}' "$dsc")
  if [ -n "$minver" ] && dpkg --compare-versions "$ver" lt "$minver"; then
    fail "$pkg/$suite offers $ver, need $minver or newer"
  fi
  ( cd "$dir" && dpkg-source --no-check -x "$(basename "$dsc")" tree >/dev/null 2>"$dir/extract.log" ) \
    || { cat "$dir/extract.log" >&2; fail "could not unpack $pkg"; }
  echo "$dir/tree $ver" >"$dir/.done"
  cat "$dir/.done"
}

# (each through an assignment, so that a fetch that fails stops the script)
fetched=$(fetch_source libsdl3 trixie 3.2); read -r SDL_SRC SDL_VER <<<"$fetched"
case "$SDL_VER" in 3.2.*) ;; *) fail "libsdl3/trixie is $SDL_VER, expected 3.2.x";; esac
fetched=$(fetch_source imgui forky 1.92); read -r IMGUI_SRC IMGUI_VER <<<"$fetched"
fetched=$(fetch_source furnace trixie); read -r FURNACE_SRC FURNACE_VER <<<"$fetched"
YMFM_ORIG="$FURNACE_SRC/src/engine/platform/sound/ymfm"
[ -f "$YMFM_ORIG/ymfm_opm.h" ] || fail "ymfm not found in furnace source"

# furnace's ymfm differs from the chip in the OPM LFO (its rate writes and
# resets), the one-sample modulation memory of some operator paths and the
# output enables after a reset, and its save and restore are not exact; a
# patched copy mends these (tools/patches/ymfm-*.patch, applied in name order). The copy is keyed by the package version and the
# patches' own hash, so a changed patch makes a new copy.
YMFM_PATCHES=("$HERE"/patches/ymfm-*.patch)
YMFM_KEY="$(cat "${YMFM_PATCHES[@]}" | sha256sum | cut -c1-12)"
YMFM_SRC="$CACHE/src/ymfm-$FURNACE_VER-$YMFM_KEY"
if [ ! -f "$YMFM_SRC/.done" ]; then
  step "patching ymfm (from furnace $FURNACE_VER)"
  rm -rf "$YMFM_SRC" && mkdir -p "$YMFM_SRC"
  cp -a "$YMFM_ORIG/." "$YMFM_SRC/"
  for p in "${YMFM_PATCHES[@]}"; do
    patch -d "$YMFM_SRC" -p1 --forward --batch <"$p" >>"$YMFM_SRC/patch.log" 2>&1 \
      || { cat "$YMFM_SRC/patch.log" >&2; fail "$(basename "$p") does not apply to furnace $FURNACE_VER"; }
  done
  touch "$YMFM_SRC/.done"
fi

# SDL3 as a static library, which the Linux programs link so that they run
# without the cache (the installable package carries no libSDL3).
# Like Debian's own build, its X11, ALSA and PulseAudio back ends are linked
# rather than opened at run time, so the package's dependencies show them;
# D-Bus, udev and OpenGL are still opened when present. Position-independent
# code, as the programs are.
STATIC_PREFIX="$CACHE/prefix/sdl3-static-$SDL_VER"
if [ ! -f "$STATIC_PREFIX/.done" ]; then
  step "building SDL3 $SDL_VER as a static library (a few minutes, once)"
  BUILD="$CACHE/build/sdl3-static-$SDL_VER"
  rm -rf "$BUILD" "$STATIC_PREFIX"
  cmake -S "$SDL_SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$STATIC_PREFIX" -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
    -DSDL_TEST_LIBRARY=OFF -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_STATIC_PIC=ON \
    -DSDL_DEPS_SHARED=OFF -DSDL_X11=ON -DSDL_X11_SHARED=OFF -DSDL_ALSA_SHARED=OFF \
    -DSDL_PULSEAUDIO_SHARED=OFF -DSDL_WAYLAND=OFF -DSDL_JACK=OFF -DSDL_OSS=OFF -DSDL_PIPEWIRE=OFF \
    -DSDL_SNDIO=OFF -DSDL_KMSDRM=OFF -DSDL_RPATH=OFF >"$CACHE/sdl3-static-build.log" 2>&1 \
    || { tail -n 40 "$CACHE/sdl3-static-build.log" >&2; fail "static SDL3 configure failed"; }
  cmake --build "$BUILD" >>"$CACHE/sdl3-static-build.log" 2>&1 \
    || { tail -n 40 "$CACHE/sdl3-static-build.log" >&2; fail "static SDL3 build failed"; }
  cmake --install "$BUILD" >>"$CACHE/sdl3-static-build.log" 2>&1 || fail "static SDL3 install failed"
  rm -rf "$BUILD"
  touch "$STATIC_PREFIX/.done"
fi

# Settings for the project's CMake: a small file the build scripts source.
# The source folders let the build gather the libraries' licence texts.
cat >"$CACHE/deps.env" <<ENV
MW_SDL3_PREFIX=$STATIC_PREFIX
MW_SDL3_STATIC_PREFIX=$STATIC_PREFIX
MW_SDL3_SOURCE=$SDL_SRC
MW_IMGUI_DIR=$IMGUI_SRC
MW_YMFM_DIR=$YMFM_SRC
MW_SDL3_VERSION=$SDL_VER
MW_IMGUI_VERSION=$IMGUI_VER
MW_FURNACE_VERSION=$FURNACE_VER
ENV

if [ "$WEB" = 1 ]; then
  # shellcheck source=tools/setup-web.sh
  source "$HERE/setup-web.sh"
fi
if [ "$PRINT_ENV" = 1 ]; then echo "$CACHE/deps.env"; fi
