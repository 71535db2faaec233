#!/usr/bin/env bash
# Installs what the Windows cross build needs on Debian 12, as root: the
# MinGW-w64 cross compiler, Wine to run the result, and the libraries built
# for Windows from the same Debian source packages as the Linux build uses
# (SDL3 from libsdl3, FreeType from freetype, zstd from libzstd, zlib from
# zlib, libpng from libpng1.6, libsoxr from libsoxr, Lua from lua5.4, x264
# from x264, FFmpeg's libraries from ffmpeg, GoogleTest from libgtest-dev's
# source). Dear
# ImGui and ymfm are compiled by the project itself. Idempotent; each step
# that takes more than a few seconds says so in one line on stderr, and once
# everything is in place it prints nothing. The prefixes are cached under the
# same folder as the Linux dependencies, keyed by source and compiler
# versions. Writes deps-win64.env there for tools/configure-windows.sh.
set -euo pipefail

step() { echo "setup-windows: $*" >&2; }
fail() { echo "setup-windows: $*" >&2; exit 1; }

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/tools/setup.sh"

# nasm assembles x264's and FFmpeg's x86 routines.
APT_PACKAGES=(g++-mingw-w64-x86-64 mingw-w64-tools wine wine64 nasm)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" == *"install ok installed"* ]]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  aptlog="$(mktemp)"
  $SUDO apt-get update -qq >"$aptlog" 2>&1 || { cat "$aptlog" >&2; fail "apt-get update failed"; }
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$aptlog" 2>&1 \
    || { cat "$aptlog" >&2; fail "apt-get install failed: ${missing[*]}"; }
  rm -f "$aptlog"
fi

CACHE="${MW_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mirewick}"
APTDIR="$CACHE/apt"
# shellcheck disable=SC1091
source "$CACHE/deps.env"
[ -f "$APTDIR/sources.list" ] || fail "private source list missing (tools/setup.sh did not run?)"

APTOPTS=(-o "Dir::Etc::SourceList=$APTDIR/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
         -o "Dir::State::Lists=$APTDIR/lists" -o "Dir::Cache=$APTDIR/cache"
         -o "APT::Sandbox::User=root" -q=2)

# fetch $1/$2 (package/suite) into the cache; echoes "folder version". The
# same layout as tools/setup.sh, so a source fetched by either is reused.
fetch_source() {
  local pkg="$1" suite="$2"
  local dir="$CACHE/src/$pkg-$suite"
  if [ -f "$dir/.done" ]; then cat "$dir/.done"; return; fi
  if [ ! -f "$APTDIR/lists/.stamp" ] || [ -z "$(find "$APTDIR/lists/.stamp" -mmin -1440 2>/dev/null)" ]; then
    step "updating the source package indexes"
    apt-get "${APTOPTS[@]}" update >/dev/null 2>"$APTDIR/update.log" || { cat "$APTDIR/update.log" >&2; fail "source index update failed"; }
    touch "$APTDIR/lists/.stamp"
  fi
  step "fetching the source package $pkg ($suite)"
  rm -rf "$dir" && mkdir -p "$dir"
  if ! ( cd "$dir" && apt-get "${APTOPTS[@]}" source --download-only "$pkg/$suite" >/dev/null 2>"$dir/fetch.log" ); then
    # A mirror can lag behind its own index by an update: take the newest
    # older version of the same upstream release that it still serves.
    local upstream; upstream=$(cd "$dir" && apt-get "${APTOPTS[@]}" source --print-uris "$pkg/$suite" 2>/dev/null \
      | awk '!found && $2 ~ /\.dsc$/ {print $2; found = 1}')
    upstream="${upstream#"${pkg}"_}"
    upstream="${upstream%%-*}"
    local got=""
    for v in $(apt-cache "${APTOPTS[@]}" showsrc "$pkg" 2>/dev/null \
               | awk -v want="$pkg" '/^Package:/ {p=$2} /^Version:/ && p==want {print $2}' | sort -u -r -V); do
      local plain="${v#*:}"  # the file names carry no epoch
      [ "${plain%%-*}" = "$upstream" ] || continue
      rm -f "$dir"/*.dsc
      if ( cd "$dir" && apt-get "${APTOPTS[@]}" source --download-only "$pkg=$v" >/dev/null 2>>"$dir/fetch.log" ); then got=$v; break; fi
    done
    [ -n "$got" ] || { cat "$dir/fetch.log" >&2; fail "could not fetch $pkg/$suite"; }
  fi
  local dscs=("$dir"/*.dsc); local dsc="${dscs[0]}"
  local ver; ver=$(awk '/^Version:/ {print $2; exit}' "$dsc")
  ( cd "$dir" && dpkg-source --no-check -x "$(basename "$dsc")" tree >/dev/null 2>"$dir/extract.log" ) \
    || { cat "$dir/extract.log" >&2; fail "could not unpack $pkg"; }
  echo "$dir/tree $ver" >"$dir/.done"
  cat "$dir/.done"
}

TOOLCHAIN="$ROOT/cmake/toolchain-mingw64.cmake"
GCC_VER="$(x86_64-w64-mingw32-gcc-posix -dumpversion)"
read -r SDL_SRC SDL_VER <<<"$(fetch_source libsdl3 trixie)"
[ "$SDL_VER" = "$MW_SDL3_VERSION" ] || fail "libsdl3 source ${SDL_VER:-missing} differs from the Linux build's $MW_SDL3_VERSION"
read -r FT_SRC FT_VER <<<"$(fetch_source freetype trixie)"
[ -f "$FT_SRC/CMakeLists.txt" ] || fail "freetype source missing"
read -r ZSTD_SRC ZSTD_VER <<<"$(fetch_source libzstd trixie)"
[ -f "$ZSTD_SRC/build/cmake/CMakeLists.txt" ] || fail "zstd source missing"
read -r ZLIB_SRC ZLIB_VER <<<"$(fetch_source zlib trixie)"
[ -f "$ZLIB_SRC/zlib.h" ] || fail "zlib source missing"
ZLIB_VER="${ZLIB_VER#*:}"  # without its epoch: the version names a folder
read -r PNG_SRC PNG_VER <<<"$(fetch_source libpng1.6 trixie)"
[ -f "$PNG_SRC/CMakeLists.txt" ] || fail "libpng source missing"
read -r SOXR_SRC SOXR_VER <<<"$(fetch_source libsoxr trixie)"
[ -f "$SOXR_SRC/src/soxr.h" ] || fail "libsoxr source missing"
read -r LUA_SRC LUA_VER <<<"$(fetch_source lua5.4 trixie)"
[ -f "$LUA_SRC/src/lua.h" ] || fail "lua5.4 source missing"
read -r FFMPEG_SRC FFMPEG_VER <<<"$(fetch_source ffmpeg trixie)"
[ -f "$FFMPEG_SRC/libavcodec/avcodec.h" ] || fail "ffmpeg source missing"
FFMPEG_VER="${FFMPEG_VER#*:}"
read -r X264_SRC X264_VER <<<"$(fetch_source x264 trixie)"
[ -f "$X264_SRC/x264.h" ] || fail "x264 source missing"
X264_VER="${X264_VER#*:}"
GTEST_SRC=/usr/src/googletest
GTEST_VER="$(dpkg-query -W -f='${Version}' libgtest-dev)"

WIN="$CACHE/win64-gcc$GCC_VER"
mkdir -p "$WIN"

# build_cmake NAME VERSION SOURCE [cmake args...]: configure, build and install
# into $WIN/NAME-VERSION once; echoes the prefix.
build_cmake() {
  local name="$1" ver="$2" src="$3"; shift 3
  local prefix="$WIN/$name-$ver"
  if [ ! -f "$prefix/.done" ]; then
    step "building $name $ver for Windows"
    local build="$CACHE/build/win64-$name-$ver" blog="$WIN/$name-build.log"
    rm -rf "$build" "$prefix"
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$blog" 2>&1 \
      || { tail -n 40 "$blog" >&2; fail "$name configure failed"; }
    cmake --build "$build" >>"$blog" 2>&1 || { tail -n 40 "$blog" >&2; fail "$name build failed"; }
    cmake --install "$build" --strip >>"$blog" 2>&1 || { tail -n 40 "$blog" >&2; fail "$name install failed"; }
    rm -rf "$build"
    touch "$prefix/.done"
  fi
  echo "$prefix"
}

# Debian's repacked SDL3 source lacks the precompiled Direct3D shaders, so the
# Direct3D renderers and SDL_GPU stay off; OpenGL and software remain.
SDL_PREFIX=$(build_cmake sdl3 "$SDL_VER" "$SDL_SRC" \
  -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF \
  -DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF -DSDL_RENDER_D3D12=OFF -DSDL_GPU=OFF)

# FreeType alone, static, without the optional compression and shaping
# libraries (the menus load plain TrueType files).
FT_PREFIX=$(build_cmake freetype "$FT_VER" "$FT_SRC" \
  -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON)

# zstd alone, static, for the state files.
ZSTD_PREFIX=$(build_cmake zstd "$ZSTD_VER" "$ZSTD_SRC/build/cmake" \
  -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF \
  -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF)

# zlib alone, static: its library sources compiled and archived as libz.a
# (Debian's source lacks zlib's own MinGW makefile, and its CMake build
# always makes a DLL as well).
ZLIB_PREFIX="$WIN/zlib-$ZLIB_VER"
if [ ! -f "$ZLIB_PREFIX/.done" ]; then
  step "building zlib $ZLIB_VER for Windows"
  zbuild="$CACHE/build/win64-zlib-$ZLIB_VER" zlog="$WIN/zlib-build.log"
  rm -rf "$zbuild" "$ZLIB_PREFIX"
  mkdir -p "$zbuild" "$ZLIB_PREFIX/include" "$ZLIB_PREFIX/lib"
  ( cd "$zbuild" \
    && for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
                trees uncompr zutil; do
         x86_64-w64-mingw32-gcc-posix -O2 -DNDEBUG -c "$ZLIB_SRC/$c.c" -o "$c.o" || exit 1
       done \
    && x86_64-w64-mingw32-ar rcs libz.a ./*.o ) >"$zlog" 2>&1 || { tail -n 40 "$zlog" >&2; fail "zlib build failed"; }
  cp "$ZLIB_SRC/zlib.h" "$ZLIB_SRC/zconf.h" "$ZLIB_PREFIX/include/"
  cp "$zbuild/libz.a" "$ZLIB_PREFIX/lib/"
  rm -rf "$zbuild"
  touch "$ZLIB_PREFIX/.done"
fi

# libpng, static, on that zlib, for the screenshots.
PNG_PREFIX=$(build_cmake libpng "$PNG_VER" "$PNG_SRC" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_TOOLS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF \
  -DZLIB_INCLUDE_DIR="$ZLIB_PREFIX/include" -DZLIB_LIBRARY="$ZLIB_PREFIX/lib/libz.a" \
  -DMW_WIN_PREFIXES="$ZLIB_PREFIX")

# libsoxr alone, static, single-threaded (no OpenMP), for the FM
# resampling filter. Its CMake file predates the policies CMake 4 insists on.
SOXR_PREFIX=$(build_cmake soxr "$SOXR_VER" "$SOXR_SRC" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF \
  -DCMAKE_POLICY_VERSION_MINIMUM=3.5)

# Lua alone, static: the library's sources compiled and archived as
# liblua.a (the interpreter and compiler programs left out), the headers a
# program includes beside it.
LUA_PREFIX="$WIN/lua-$LUA_VER"
if [ ! -f "$LUA_PREFIX/.done" ]; then
  step "building Lua $LUA_VER for Windows"
  lbuild="$CACHE/build/win64-lua-$LUA_VER" llog="$WIN/lua-build.log"
  rm -rf "$lbuild" "$LUA_PREFIX"
  mkdir -p "$lbuild" "$LUA_PREFIX/include" "$LUA_PREFIX/lib"
  ( cd "$lbuild" \
    && for c in "$LUA_SRC"/src/*.c; do
         case "$(basename "$c")" in lua.c|luac.c) continue ;; esac
         x86_64-w64-mingw32-gcc-posix -O2 -DNDEBUG -DLUA_COMPAT_5_3 -c "$c" -o "$(basename "$c" .c).o" || exit 1
       done \
    && x86_64-w64-mingw32-ar rcs liblua.a ./*.o ) >"$llog" 2>&1 || { tail -n 40 "$llog" >&2; fail "Lua build failed"; }
  cp "$LUA_SRC"/src/{lua.h,luaconf.h,lualib.h,lauxlib.h,lua.hpp} "$LUA_PREFIX/include/"
  cp "$lbuild/liblua.a" "$LUA_PREFIX/lib/"
  rm -rf "$lbuild"
  touch "$LUA_PREFIX/.done"
fi

# x264, static, with its assembly, for the H.264 encoders: the library alone
# (no command-line program, no input libraries), on Windows' own threads.
X264_PREFIX="$WIN/x264-$X264_VER"
if [ ! -f "$X264_PREFIX/.done" ]; then
  step "building x264 $X264_VER for Windows"
  xbuild="$CACHE/build/win64-x264-$X264_VER" xlog="$WIN/x264-build.log"
  rm -rf "$xbuild" "$X264_PREFIX"
  mkdir -p "$xbuild"
  ( cd "$xbuild" \
    && CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib \
       STRIP=x86_64-w64-mingw32-strip "$X264_SRC/configure" --prefix="$X264_PREFIX" \
         --host=x86_64-w64-mingw32 --cross-prefix=x86_64-w64-mingw32- \
         --enable-static --enable-strip --disable-cli --disable-opencl --disable-avs --disable-swscale \
         --disable-lavf --disable-ffms --disable-gpac --disable-lsmash \
    && grep -q '^#define HAVE_WIN32THREAD 1' config.h \
    && make -j"$(nproc)" && make install-lib-static ) >"$xlog" 2>&1 \
    || { tail -n 40 "$xlog" >&2; fail "x264 build failed"; }
  rm -rf "$xbuild"
  touch "$X264_PREFIX/.done"
fi

# FFmpeg's libraries, shared, with only what the video recorder uses: the
# lossless H.264 encoder in RGB (libx264rgb) and float PCM in Matroska for
# the exact videos; H.264 (libx264) and AAC in MP4 for the compact ones; the
# file protocol; swscale for the compact picture's enlargement. x264 makes
# this a GPL build (--enable-gpl): the zip says so and where the sources are.
# Nothing the build machine happens to have is picked up (pkg-config sees
# only the x264 above); Windows' own threads let the encoders use more than
# one core. winpthread (whose clock_gettime and nanosleep the POSIX
# compiler's headers name) is linked in, so the DLLs need no DLL beside them
# but each other. The folder's name carries x264's version, so a build
# without it (or with another) is made anew.
FFMPEG_PREFIX="$WIN/ffmpeg-$FFMPEG_VER-x264-$X264_VER"
if [ ! -f "$FFMPEG_PREFIX/.done" ]; then
  step "building FFmpeg $FFMPEG_VER with x264 for Windows (a few minutes)"
  fbuild="$CACHE/build/win64-ffmpeg-$FFMPEG_VER" flog="$WIN/ffmpeg-build.log"
  rm -rf "$fbuild" "$FFMPEG_PREFIX"
  mkdir -p "$fbuild"
  ( cd "$fbuild" \
    && PKG_CONFIG_LIBDIR="$X264_PREFIX/lib/pkgconfig" PKG_CONFIG_PATH="" "$FFMPEG_SRC/configure" \
         --prefix="$FFMPEG_PREFIX" \
         --enable-cross-compile --arch=x86_64 --target-os=mingw32 --cross-prefix=x86_64-w64-mingw32- \
         --cc=x86_64-w64-mingw32-gcc-posix --pkg-config=pkg-config --pkg-config-flags=--static \
         --extra-ldflags=-static-libgcc --extra-libs="-Wl,-Bstatic -lwinpthread -Wl,-Bdynamic" \
         --enable-shared --disable-static --disable-debug \
         --disable-everything --disable-programs --disable-doc --disable-network --disable-autodetect \
         --disable-avdevice --disable-avfilter --disable-swresample --enable-w32threads \
         --enable-gpl --enable-libx264 \
         --enable-encoder=libx264,libx264rgb,pcm_f32le,aac --enable-muxer=matroska,mp4 --enable-protocol=file \
    && grep -q '^#define CONFIG_LIBX264RGB_ENCODER 1' config_components.h \
    && make -j"$(nproc)" && make install ) >"$flog" 2>&1 || { tail -n 40 "$flog" >&2; fail "FFmpeg build failed"; }
  rm -rf "$fbuild"
  touch "$FFMPEG_PREFIX/.done"
fi

GTEST_PREFIX=$(build_cmake googletest "$GTEST_VER" "$GTEST_SRC" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF)

# The source folders let the build gather the libraries' licence texts.
cat >"$CACHE/deps-win64.env" <<ENV
MW_WIN_SDL3_PREFIX=$SDL_PREFIX
MW_WIN_SDL3_SOURCE=$SDL_SRC
MW_WIN_FREETYPE_SOURCE=$FT_SRC
MW_WIN_ZSTD_SOURCE=$ZSTD_SRC
MW_WIN_ZLIB_SOURCE=$ZLIB_SRC
MW_WIN_PNG_SOURCE=$PNG_SRC
MW_WIN_SOXR_SOURCE=$SOXR_SRC
MW_WIN_LUA_SOURCE=$LUA_SRC
MW_WIN_FFMPEG_SOURCE=$FFMPEG_SRC
MW_WIN_X264_SOURCE=$X264_SRC
MW_WIN_FREETYPE_PREFIX=$FT_PREFIX
MW_WIN_GTEST_PREFIX=$GTEST_PREFIX
MW_WIN_ZSTD_PREFIX=$ZSTD_PREFIX
MW_WIN_ZLIB_PREFIX=$ZLIB_PREFIX
MW_WIN_PNG_PREFIX=$PNG_PREFIX
MW_WIN_SOXR_PREFIX=$SOXR_PREFIX
MW_WIN_LUA_PREFIX=$LUA_PREFIX
MW_WIN_FFMPEG_PREFIX=$FFMPEG_PREFIX
MW_WIN_WINEPREFIX=$WIN/wineprefix
MW_IMGUI_DIR=$MW_IMGUI_DIR
MW_YMFM_DIR=$MW_YMFM_DIR
ENV
