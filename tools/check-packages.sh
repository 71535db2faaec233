#!/usr/bin/env bash
# Checks the release packages the way a player gets them.
#   The Debian package: its files, its control fields and dependencies (the
#   Debian packages of exactly the libraries the program needs), the
#   program's run paths and libraries; then a copy unpacked with dpkg -x
#   into a scratch root and run as an ordinary user with the source tree,
#   the build folders and the set-up cache hidden (a private mount
#   namespace): --version, and a demo probe run whose dumps must equal the
#   normal build's, with its data in the user's XDG data folder.
#   The Windows zip: its files and texts, then the same probe run under Wine
#   from a scratch folder it was unpacked into, the Windows build and the
#   SDL3 and FFmpeg builds hidden, its data beside the program; dumps equal
#   again, and the exact and compact videos it recorded read by ffprobe
#   (both H.264, through the zip's FFmpeg with x264).
# usage: tools/check-packages.sh LINUX_BUILD DEB ZIP
# LINUX_BUILD holds the built mirewick the packages are compared with; the
# Windows set-up (tools/setup-windows.sh) must have run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LINUX_BUILD="$(cd "${1:?usage: check-packages.sh LINUX_BUILD DEB ZIP}" && pwd)"
DEB="$(realpath "${2:?usage: check-packages.sh LINUX_BUILD DEB ZIP}")"
ZIP="$(realpath "${3:?usage: check-packages.sh LINUX_BUILD DEB ZIP}")"
CACHE="${MW_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mirewick}"
# shellcheck disable=SC1091
source "$CACHE/deps-win64.env"
VERSION="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$LINUX_BUILD/CPackConfig.cmake")"
[ -n "$VERSION" ] || { echo "check-packages: no package version in $LINUX_BUILD" >&2; exit 1; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/mw-packages.XXXXXX")"
chmod 755 "$WORK"
trap 'rm -rf "$WORK"' EXIT
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "  ok    $*"; }
fail() { failed=$((failed + 1)); echo "  FAIL  $*"; }
check() { local what="$1"; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

# shellcheck source=tools/same-dumps.sh
source "$ROOT/tools/same-dumps.sh"

# hidden COMMAND...: runs COMMAND in a private mount namespace where the
# source tree (with every build folder), the set-up cache's libraries and
# Wine's server sockets are empty folders. Where the system refuses a mount
# namespace, runs it as it is and says so.
HIDE=("$ROOT" "$LINUX_BUILD" "$CACHE/prefix" "$CACHE/src" "$CACHE/build" "${MW_WIN_SDL3_PREFIX:-}"
      "${MW_WIN_FREETYPE_PREFIX:-}" "${MW_WIN_ZSTD_PREFIX:-}" "${MW_WIN_GTEST_PREFIX:-}"
      "${MW_WIN_SOXR_PREFIX:-}" "${MW_WIN_FFMPEG_PREFIX:-}")
hidden() {
  if unshare --mount --propagation private true 2>/dev/null; then
    unshare --mount --propagation private bash -c '
      for d in "${@:2:$1}"; do [ -d "$d" ] && mount -t tmpfs -o mode=755 tmpfs "$d"; done
      mkdir -p "/tmp/.wine-$(id -u)" && mount -t tmpfs -o mode=700 tmpfs "/tmp/.wine-$(id -u)"
      shift $(($1 + 1)); exec "$@"' hide "${#HIDE[@]}" "${HIDE[@]}" "$@"
  else
    echo "    note: no private mount namespace here; ran without hiding the build folders"
    "$@"
  fi
}

# The build's own probe run, the reference for both packages.
probe_args=(--demo --probe 60)
env -u BRAVENTIX -u BRAVENTIX_DATA "$LINUX_BUILD/src/app/mirewick" --data "$WORK/build-data" "${probe_args[@]}" \
  --probe-out "$WORK/probe-build" >"$WORK/build.out" 2>&1 || { cat "$WORK/build.out"; exit 1; }

# ------------------------------------------------------------ Debian package
echo "Debian package $(basename "$DEB"):"
check "file name mirewick_${VERSION}_amd64.deb" test "$(basename "$DEB")" = "mirewick_${VERSION}_amd64.deb"

icon_sizes=(16 24 32 48 64 128 256)
expected_files=(./usr/bin/mirewick ./usr/share/applications/mirewick.desktop ./usr/share/doc/mirewick/README.md
                ./usr/share/doc/mirewick/copyright)
# The libretro core and its description where Debian's RetroArch looks for
# them (its /etc/retroarch.cfg, or Debian 12's folders without one).
ra_folder() {
  local v
  v="$(sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*\"\{0,1\}\([^\"]*\)\"\{0,1\}.*/\1/p" /etc/retroarch.cfg 2>/dev/null | head -1)"
  v="${v%/}"
  echo "${v:-$2}"
}
CORE_DIR="$(ra_folder libretro_directory /usr/lib/x86_64-linux-gnu/libretro)"
INFO_DIR="$(ra_folder libretro_info_path /usr/share/libretro/info)"
expected_files+=(".$CORE_DIR/mirewick_libretro.so" ".$INFO_DIR/mirewick_libretro.info")
for s in "${icon_sizes[@]}"; do expected_files+=("./usr/share/icons/hicolor/${s}x${s}/apps/mirewick.png"); done
files="$(dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {print $6}' | sort)"
if [ "$files" = "$(printf '%s\n' "${expected_files[@]}" | sort)" ]; then
  pass "holds exactly the program, desktop entry, ${#icon_sizes[@]} icons, README, copyright and the libretro core with its .info"
else
  fail "package files"; diff <(printf '%s\n' "${expected_files[@]}" | sort) <(echo "$files") | sed 's/^/    /'
fi
field() { dpkg-deb --field "$DEB" "$1"; }
check "control: Package mirewick, Version $VERSION, Architecture amd64" \
  test "$(field Package) $(field Version) $(field Architecture)" = "mirewick $VERSION amd64"

ROOTFS="$WORK/root"
dpkg-deb -x "$DEB" "$ROOTFS"
EXE="$ROOTFS/usr/bin/mirewick"
dyn="$(readelf -d "$EXE")"
check "no run path (RPATH/RUNPATH) in the program" bash -c '! grep -qE "\((RPATH|RUNPATH)\)" <<<"$1"' _ "$dyn"
needed="$(awk '/\(NEEDED\)/ {gsub(/[][]/, "", $5); print $5}' <<<"$dyn" | sort)"
check "no SDL3 library needed (linked in)" bash -c '! grep -qi sdl <<<"$1"' _ "$needed"
CORE="$ROOTFS$CORE_DIR/mirewick_libretro.so"
core_dyn="$(readelf -d "$CORE")"
core_needed="$(awk '/\(NEEDED\)/ {gsub(/[][]/, "", $5); print $5}' <<<"$core_dyn" | sort)"
check "the libretro core needs no SDL3 and exports only the libretro API" bash -c \
  '! grep -qi sdl <<<"$1" && [ -z "$(nm -D --defined-only "$2" | awk "\$3 !~ /^retro_/")" ]' _ "$core_needed" "$CORE"
check "control: Suggests retroarch" bash -c '[[ ", $1," == *", retroarch,"* ]]' _ "$(dpkg-deb --field "$DEB" Suggests)"
# The Depends cover the core's libraries too.
needed="$(sort -u <<<"$needed"$'\n'"$core_needed")"
# The packages that own the needed libraries, found through the loader's
# cache, must be exactly the dependencies dpkg-shlibdeps wrote.
owners=""
# The cache is read once and whole: a reader that stops early would make
# ldconfig die of a broken pipe, which pipefail turns into a failed run.
ldcache="$(ldconfig -p)"
for lib in $needed; do
  path="$(awk -v l="$lib" '!found && $1 == l && /x86-64/ {print $NF; found = 1}' <<<"$ldcache")"
  [ -n "$path" ] || { fail "$lib not found by the loader"; continue; }
  owner="$(dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "$(realpath "$path")" 2>/dev/null || true)"
  owners+="${owner%%:*}"$'\n'
done
owners="$(sort -u <<<"$owners" | sed '/^$/d')"
depends="$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)"
if [ -n "$depends" ] && [ "$depends" = "$owners" ]; then
  pass "Depends names exactly the packages of the needed libraries: $(tr '\n' ' ' <<<"$depends")"
else
  fail "Depends: $(field Depends)"; diff <(echo "$owners") <(echo "$depends") | sed 's/^/    /'
fi
# libraries of the installed copy resolve to the system's folders only
resolved="$(env -i "$(command -v ldd)" "$EXE" | awk '/=>/ {print $3}')"
check "its libraries load from the system only" bash -c '[ -n "$1" ] && ! grep -vE "^/(usr/)?lib(64|/x86_64-linux-gnu)?/" <<<"$1"' _ "$resolved"

desktop="$ROOTFS/usr/share/applications/mirewick.desktop"
check "desktop entry starts mirewick with its icon" \
  bash -c 'grep -qx "Type=Application" "$1" && grep -qx "Name=Mirewick" "$1" && grep -qE "^Exec=mirewick( |$)" "$1" && grep -qx "Icon=mirewick" "$1"' _ "$desktop"
ok=1
for s in "${icon_sizes[@]}"; do
  png="$ROOTFS/usr/share/icons/hicolor/${s}x${s}/apps/mirewick.png"
  # the PNG signature, then IHDR's width and height (big-endian)
  head="$(od -An -tx1 -N24 "$png" | tr -d ' \n')"
  want="$(printf '89504e470d0a1a0a0000000d49484452%08x%08x' "$s" "$s")"
  [ "$head" = "$want" ] || { ok=0; echo "    ${s}x${s}: not a ${s}x${s} PNG"; }
done
check "icons are PNG images of their folder's size" test "$ok" = 1
copyright="$ROOTFS/usr/share/doc/mirewick/copyright"
# The libraries linked in, and the packages of the libraries it uses, with
# theirs (zstd through libarchive, libpng through FreeType).
titles=("Mirewick $VERSION, the program's own code" "SDL3 " "Dear ImGui " "ymfm " "Debian package libzstd1," "Debian package libpng16-16," "Debian package zlib1g,")
while IFS= read -r o; do titles+=("Debian package $o,"); done <<<"$owners"
ok=1
for title in "${titles[@]}"; do
  # a section: a rule, its title line, a "Text:" line, a rule, a blank line
  # and the text
  if ! awk -v t="$title" 'index($0, t) == 1 {found = NR}
         found && NR == found + 2 && /^=+$/ {getline; getline; if (length($0) > 0) ok = 1}
         END {exit !ok}' "$copyright"; then
    ok=0; echo "    no licence text for: $title"
  fi
done
check "copyright holds the texts of Mirewick, SDL3, Dear ImGui, ymfm and every library used" test "$ok" = 1
# Mirewick's own licence is the source's LICENSE, and the file says that the
# program as a whole is GPL (it links Debian's FFmpeg).
check "copyright: Mirewick's BSD 3-clause LICENSE whole, and the program GPL as a whole" \
  bash -c '[[ "$(cat "$1")" == *"$(cat "$2")"* ]] && grep -qxF "Copyright (c) 2026-2027 Mirewick contributors" "$1" \
    && grep -q "Debian.s FFmpeg" "$1" && grep -q "under the GPL version 2 or later as a whole" "$1"' _ "$copyright" "$ROOT/LICENSE"
check "README in the documentation folder" cmp -s "$ROOTFS/usr/share/doc/mirewick/README.md" "$ROOT/README.md"

# The unpacked copy, run by an ordinary user with nothing of the build in reach.
chmod -R a+rX "$ROOTFS"
USER_HOME="$WORK/home"
mkdir -p "$USER_HOME" "$WORK/probe-deb"
chown nobody "$USER_HOME" "$WORK/probe-deb"
as_user() {
  hidden setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i HOME="$USER_HOME" PATH="$ROOTFS/usr/bin:/usr/bin:/bin" MIREWICK_NO_MESSAGE_BOX=1 "$@"
}
out="$(as_user mirewick --version 2>&1)" || true
check "installed copy: --version prints \"Mirewick $VERSION\", then the BSD 3-clause and GPL licences" \
  bash -c '[ "$(head -n 1 <<<"$1")" = "Mirewick $2" ] && grep -q "BSD 3-clause" <<<"$1" && grep -q "GNU GPL" <<<"$1"' _ "$out" "$VERSION"
rc=0
as_user mirewick "${probe_args[@]}" --probe-out "$WORK/probe-deb" >"$WORK/deb.out" 2>&1 || rc=$?
if [ "$rc" = 0 ]; then pass "installed copy: demo probe run exits 0"; else fail "installed copy: demo probe run (exit $rc)"; cat "$WORK/deb.out"; fi
same_dumps "installed copy" "$WORK/probe-build" "$WORK/probe-deb" "the build's"
data="$USER_HOME/.local/share/mirewick"
check "installed copy: data in ~/.local/share/mirewick (options.cfg, demo/), none beside the program" \
  bash -c '[ -f "$1/options.cfg" ] && [ -d "$1/demo" ] && [ "$(ls "$2")" = mirewick ]' _ "$data" "$ROOTFS/usr/bin"

# ------------------------------------------------------------- Windows zip
echo "Windows zip $(basename "$ZIP"):"
top="mirewick-${VERSION}-windows-x64"
check "file name $top.zip" test "$(basename "$ZIP")" = "$top.zip"
entries="$(unzip -Z1 "$ZIP" | sort)"
ok=1
for f in mirewick.exe SDL3.dll README.txt licenses/SDL3.txt licenses/imgui.txt licenses/ymfm.txt licenses/freetype.txt licenses/zstd.txt \
         licenses/zlib.txt licenses/libpng.txt licenses/libsoxr.txt licenses/lua.txt licenses/ffmpeg.txt licenses/x264.txt \
         licenses/gpl-2.txt licenses/mirewick.txt libretro/mirewick_libretro.dll libretro/mirewick_libretro.info; do
  grep -qxF "$top/$f" <<<"$entries" || { ok=0; echo "    $top/$f missing"; }
done
for lib in avformat avcodec avutil swscale; do
  [ "$(grep -cE "^$top/$lib-[0-9]+\.dll$" <<<"$entries")" = 1 ] || { ok=0; echo "    $top/$lib-N.dll missing"; }
done
if grep -vE "^$top/(mirewick\.exe|SDL3\.dll|(avformat|avcodec|avutil|swscale)-[0-9]+\.dll|README\.txt|licenses/|licenses/[A-Za-z0-9.+_-]+\.txt|libretro/|libretro/mirewick_libretro\.(dll|info))$" \
     <<<"$entries"; then
  ok=0; echo "    (unexpected entries above)"
fi
check "holds $top/ with mirewick.exe, SDL3.dll, FFmpeg's four DLLs, README.txt, licenses/ and libretro/ (the core and its .info)" test "$ok" = 1
ZIPDIR="$WORK/zip"
mkdir -p "$ZIPDIR"
unzip -q "$ZIP" -d "$ZIPDIR"
APP="$ZIPDIR/$top"
check "licences of the static C++ runtime and winpthread" \
  bash -c 'grep -lq "libstdc++.a" "$1"/licenses/*.txt && grep -lq "libwinpthread.a" "$1"/licenses/*.txt' _ "$APP"
check "the GPL 2 text, x264's Debian copyright and Mirewick's LICENSE in licenses/" \
  bash -c 'grep -q "GNU GENERAL PUBLIC LICENSE" "$1/gpl-2.txt" && grep -q "Version 2, June 1991" "$1/gpl-2.txt" \
    && grep -q "^Upstream-Name: x264" "$1/x264.txt" && [[ "$(cat "$1/mirewick.txt")" == *"$(cat "$2")"* ]]' \
  _ "$APP/licenses" "$ROOT/LICENSE"
# The README says the zip is GPL as a whole and names the Debian source
# packages of its GPL code with the versions the set-up built.
x264_version="$(sed -n '1s/^x264 (\([^)]*\)).*/\1/p' "$MW_WIN_X264_SOURCE/debian/changelog")"
ffmpeg_version="$(sed -n '1s/^ffmpeg (\([^)]*\)).*/\1/p' "$MW_WIN_FFMPEG_SOURCE/debian/changelog")"
check "README.txt: GPL as a whole, the sources of x264 $x264_version and ffmpeg $ffmpeg_version" \
  bash -c 'r="$(tr -d "\r" <"$1")"; [ -n "$2" ] && [ -n "$3" ] && grep -q "BSD 3-clause" <<<"$r" \
    && grep -q "2 or later as a whole" <<<"$r" && grep -qxF "    x264 $2" <<<"$r" && grep -qxF "    ffmpeg $3" <<<"$r"' \
  _ "$APP/README.txt" "$x264_version" "$ffmpeg_version"
check "README.txt: CRLF text naming the version, gloamrot.zip and the keys" \
  bash -c 'r="$(cat "$1")"; [ "$(grep -c $'"'"'\r$'"'"' "$1")" = "$(wc -l <"$1")" ] && grep -q "Mirewick $2" "$1" && grep -q gloamrot.zip "$1" && grep -q "Arrows" "$1"' _ "$APP/README.txt" "$VERSION"
pe="$(x86_64-w64-mingw32-objdump -p "$APP/mirewick.exe")"
imports="$(awk '/DLL Name:/ {print $3}' <<<"$pe" | sort -u | tr '\n' ' ')"
if grep -q 'Subsystem.*(Windows GUI)' <<<"$pe" && ! grep -qiE 'libstdc|libgcc|winpthread|freetype|zstd|zlib' <<<"$imports" \
   && grep -q SDL3.dll <<<"$imports" && grep -qE 'avformat-[0-9]+\.dll' <<<"$imports"; then
  pass "GUI-subsystem program importing only system DLLs, SDL3.dll and FFmpeg's ($imports)"
else
  fail "program imports or subsystem: $imports"
fi
# FFmpeg's DLLs need nothing beyond the system and each other (the runtimes
# are linked in).
ok=1
for dll in "$APP"/avformat-*.dll "$APP"/avcodec-*.dll "$APP"/avutil-*.dll "$APP"/swscale-*.dll; do
  for imp in $(x86_64-w64-mingw32-objdump -p "$dll" | awk '/DLL Name:/ {print $3}'); do
    case "$imp" in
      KERNEL32.dll|msvcrt.dll|bcrypt.dll|USER32.dll|ole32.dll) ;;
      avformat-*.dll|avcodec-*.dll|avutil-*.dll|swscale-*.dll) [ -f "$APP/$imp" ] || { ok=0; echo "    $(basename "$dll") needs $imp, not in the zip"; } ;;
      *) ok=0; echo "    $(basename "$dll") imports $imp" ;;
    esac
  done
done
check "FFmpeg's DLLs import only system DLLs and each other" test "$ok" = 1

export WINEPREFIX="$MW_WIN_WINEPREFIX" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" MIREWICK_NO_MESSAGE_BOX=1
unset DISPLAY WAYLAND_DISPLAY
wineserver -w 2>/dev/null || true
winpath() { local p="${1//\//\\}"; echo "Z:$p"; }
# Both runs in one hidden session, so one Wine server serves them and ends
# inside it.
hidden bash -c 'wine "$1" --version >"$2/zip-version.out" 2>/dev/null </dev/null || true
  rc=0; wine "$1" "${@:4}" --probe-out "$3" >"$2/zip.out" 2>&1 </dev/null || rc=$?
  echo "$rc" >"$2/zip.rc"
  for v in mkv mp4; do
    video="$2/zip.$v"
    rc=0; wine "$1" "${@:4}" --probe-out "$3-$v" --record-video "Z:${video//\//\\}" \
      >"$2/zip-$v.out" 2>&1 </dev/null || rc=$?
    echo "$rc" >"$2/zip-$v.rc"
  done
  wineserver -w' _ "$APP/mirewick.exe" "$WORK" "$(winpath "$WORK/probe-zip")" "${probe_args[@]}"
out="$(tr -d '\r' <"$WORK/zip-version.out")"
check "unpacked copy under Wine: --version prints \"Mirewick $VERSION\", then the BSD 3-clause licence and x264's GPL" \
  bash -c '[ "$(head -n 1 <<<"$1")" = "Mirewick $2" ] && grep -q "BSD 3-clause" <<<"$1" && grep -q "x264, under the GNU GPL" <<<"$1"' \
  _ "$out" "$VERSION"
rc="$(cat "$WORK/zip.rc")"
if [ "$rc" = 0 ]; then pass "unpacked copy under Wine: demo probe run exits 0"; else fail "unpacked copy under Wine (exit $rc)"; cat "$WORK/zip.out"; fi
same_dumps "unpacked copy under Wine" "$WORK/probe-build" "$WORK/probe-zip" "the build's"
check "unpacked copy: data beside the program (options.cfg, demo/)" test -f "$APP/options.cfg" -a -d "$APP/demo"
# The videos of the same run, through the zip's FFmpeg DLLs (x264 linked
# in): every frame in both, the exact one lossless H.264 in RGB (High 4:4:4
# Predictive) and float PCM, the compact one H.264 and AAC.
want_frames="${probe_args[-1]}"
for v in "mkv|h264,High 4:4:4 Predictive|pcm_f32le|288x224" "mp4|h264,High|aac|1152x896"; do
  IFS='|' read -r ext vcodec acodec size <<<"$v"
  rc="$(cat "$WORK/zip-$ext.rc")"
  got="$(ffprobe -v error -count_frames -select_streams v:0 \
           -show_entries stream=codec_name,profile,width,height,nb_read_frames -of csv=p=0 "$WORK/zip.$ext" 2>&1 || true)"
  audio="$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$WORK/zip.$ext" 2>&1 || true)"
  if [ "$rc" = 0 ] && [ "$got" = "$vcodec,${size%x*},${size#*x},$want_frames" ] && [ "$audio" = "$acodec" ]; then
    pass "unpacked copy under Wine: --record-video .$ext gives $want_frames frames of $vcodec $size with $acodec"
  else
    fail "unpacked copy under Wine: --record-video .$ext (exit $rc; video \"$got\", sound \"$audio\")"
    cat "$WORK/zip-$ext.out"
  fi
done

echo "Packages: $passed checks passed, $failed failed."
[ "$failed" = 0 ]
