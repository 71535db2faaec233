#!/usr/bin/env bash
# The Windows stage of the test run. Sets up the MinGW-w64 cross build and
# Wine, cross-builds the program and the core test suites, runs the suites
# under Wine (headless, in a private Wine prefix), then checks the Windows
# program itself under Wine: it prepares a generated MAME folder, it reports
# a failed archive extraction when neither tar.exe nor PowerShell exists,
# its probe dumps are byte-identical to the Linux build's, and its exact
# videos decode (with Debian's ffmpeg) to the Linux build's very frames and
# samples.
# usage: tools/test-windows.sh LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]
# LINUX_BUILD_DIR must hold a built mirewick, mw-fake-set and mwasm (the cross
# build assembles the demo's programs with that mwasm).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
LINUX_BUILD="$(cd "${1:?usage: test-windows.sh LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]}" && pwd)"
WIN_BUILD="${2:-build-win}"
JOBS="$(nproc)"
started=$(date +%s)

HOST_MWASM="$LINUX_BUILD/tools/asm/mwasm"
[ -x "$HOST_MWASM" ] || { echo "test-windows: $HOST_MWASM missing (build the Linux folder first)" >&2; exit 1; }

bash tools/setup-windows.sh
bash tools/configure-windows.sh "$WIN_BUILD" -DMW_HOST_MWASM="$HOST_MWASM"
cmake --build "$WIN_BUILD" -j "$JOBS"
WIN_BUILD="$(cd "$WIN_BUILD" && pwd)"
built=$(date +%s)

CACHE="${MW_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mirewick}"
# shellcheck disable=SC1091
source "$CACHE/deps-win64.env"
export WINEPREFIX="$MW_WIN_WINEPREFIX" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installers, no display, no message box waiting for a click.
export WINEDLLOVERRIDES="mscoree,mshtml=" MIREWICK_NO_MESSAGE_BOX=1
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || { echo "test-windows: wineboot failed" >&2; exit 1; }
fi
# Wine ships a powershell.exe stub that does nothing and exits with 0; the
# prefix is the tests' own, so it goes, leaving a Windows without either
# extraction tool (Wine has no tar.exe).
rm -f "$WINEPREFIX"/drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe \
      "$WINEPREFIX"/drive_c/windows/syswow64/WindowsPowerShell/v1.0/powershell.exe
# One wine server for the whole stage: left to itself it exits a few seconds
# after its last client, and a suite that starts just then meets a server on
# its way out ("recvmsg: Connection reset by peer").
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# Wine's own services start with the first program and live as long as the
# server; started here, they hold none of the suites' output pipes open
# (ctest waits for a suite's pipes to close).
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

ctest --test-dir "$WIN_BUILD" --output-on-failure -j "$JOBS" --timeout 900
suites=$(date +%s)

# ------------------------------------------------------------ program checks
WORK="$(mktemp -d "${TMPDIR:-/tmp}/mw-wine.XXXXXX")"
trap 'rm -rf "$WORK"; wineserver -k 2>/dev/null || true' EXIT
LINUX_EXE="$LINUX_BUILD/src/app/mirewick"
WIN_EXE="$WIN_BUILD/bin/mirewick.exe"
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "  ok    $*"; }
fail() { failed=$((failed + 1)); echo "  FAIL  $*"; }
# Wine's drive Z: is the Linux root.
winpath() { local p="${1//\//\\}"; echo "Z:$p"; }
# run_win OUT_PREFIX ARGS...: the Windows program under Wine; exit code in $rc
run_win() {
  local out="$1"; shift
  rc=0
  wine "$WIN_EXE" "$@" >"$out.out" 2>"$out.err" </dev/null || rc=$?
}
run_linux() {
  local out="$1"; shift
  rc=0
  env -u BRAVENTIX -u BRAVENTIX_DATA "$LINUX_EXE" "$@" >"$out.out" 2>"$out.err" </dev/null || rc=$?
}
# shellcheck source=tools/same-dumps.sh
source "$ROOT/tools/same-dumps.sh"

# same_output NAME LINUX_OUT WINDOWS_OUT: standard output alike once line
# ends and the data folder's path (written each system's way) are set aside.
same_output() {
  local lin win
  lin="$(tr -d '\r' <"$2")"; lin="${lin//"$WORK/lin"/DATA}"
  win="$(tr -d '\r' <"$3")"; win="${win//"$(winpath "$WORK/win")"/DATA}"; win="${win//\\//}"
  if [ -n "$lin" ] && [ "$lin" = "$win" ]; then
    pass "$1: standard output as on Linux (up to line ends and the data folder's path)"
  else
    fail "$1: standard output"; diff <(echo "$lin") <(echo "$win") | head -n 20
  fi
}

echo "Windows program under Wine:"

# The executable: GUI subsystem, only system DLLs, SDL3.dll and FFmpeg's
# imported.
pe="$(x86_64-w64-mingw32-objdump -p "$WIN_EXE")"
imports="$(awk '/DLL Name:/ {print $3}' <<<"$pe" | sort -u | tr '\n' ' ')"
if grep -q 'Subsystem.*(Windows GUI)' <<<"$pe" \
   && ! grep -qiE 'libstdc|libgcc|winpthread|freetype|zlib' <<<"$imports" && grep -q 'SDL3.dll' <<<"$imports"; then
  pass "GUI-subsystem program importing only $imports"
else
  fail "program imports or subsystem: $imports"
fi

# Preparing a generated MAME folder, by both programs, into identical images.
"$LINUX_BUILD/tests/system/mw-fake-set" "$WORK/mame"
run_win "$WORK/prep" --data "$(winpath "$WORK/win")" --prepare "$(winpath "$WORK/mame")"
ready="Ready: $(winpath "$WORK/win")\\rom\\mainrom.bin"
if [ "$rc" = 0 ] && tr -d '\r' <"$WORK/prep.out" | grep -xF "$ready" >/dev/null && [ ! -s "$WORK/prep.err" ]; then
  pass "--prepare from a generated MAME folder"
else
  fail "--prepare from a generated MAME folder (exit $rc)"; cat "$WORK/prep.out" "$WORK/prep.err"
fi
run_linux "$WORK/lprep" --data "$WORK/lin" --prepare "$WORK/mame"
ok=1
for f in mainrom.bin audiocpu.bin mcu.bin voice.bin tgentmap.bin tgenmask.bin sprites.bin; do
  cmp -s "$WORK/lin/rom/$f" "$WORK/win/rom/$f" || { ok=0; echo "    $f differs"; }
done
cmp -s <(tr -d '\r' <"$WORK/lin/rom/set.txt") <(tr -d '\r' <"$WORK/win/rom/set.txt") || { ok=0; echo "    set.txt differs"; }
if [ "$ok" = 1 ]; then pass "prepared images identical to Linux (set.txt up to line ends)"; else fail "prepared images"; fi

# A data folder whose name holds letters outside ASCII: every path the
# program prints is the system's text (the ANSI code page), written the same
# in every message, and the set it prepares there loads.
uni="$WORK/dätà"
uni_win="$(winpath "$uni")"
run_uni() { local out="$1"; shift; rc=0; LC_ALL=C.UTF-8 wine "$WIN_EXE" "$@" >"$out.out" 2>"$out.err" </dev/null || rc=$?; }
run_uni "$WORK/uprep" --data "$uni_win" --prepare "$(winpath "$WORK/mame")"
uprep_rc=$rc
# The printed bytes are not UTF-8: the text tools read them as bytes.
ready_dir="$(tr -d '\r' <"$WORK/uprep.out" | LC_ALL=C sed -n 's/^Ready: \(.*\)\\mainrom\.bin$/\1/p')"
prepared_dir="$(tr -d '\r' <"$WORK/uprep.out" | LC_ALL=C sed -n "s/^Prepared set 'gloamrot' (World, new version (MW3)) in //p")"
run_uni "$WORK/umiss" --data "$uni_win" --headless "$uni_win\\none"
missing_msg="$(tr -d '\r' <"$WORK/umiss.err")"
missing_want="$(LC_ALL=C; printf 'error: Need gloamrot.zip (MAME World MW3) or a folder with its full ROM set: %snone' \
  "${ready_dir:0:${#ready_dir}-3}")"
run_uni "$WORK/urun" --data "$uni_win" --headless --frames 1
if [ "$uprep_rc" = 0 ] && [ -n "$ready_dir" ] && [ "$ready_dir" = "$prepared_dir" ] \
   && [ "$ready_dir" != "$uni_win\\rom" ] \
   && [ "$missing_msg" = "$missing_want" ] \
   && [ "$rc" = 0 ] && tr -d '\r' <"$WORK/urun.out" | grep "^Loaded set 'gloamrot'" >/dev/null; then
  pass "non-ASCII data folder: paths printed as system text, alike in every message; the set loads"
else
  fail "non-ASCII data folder (exit $uprep_rc, $rc)"; cat "$WORK/uprep.out" "$WORK/uprep.err" "$WORK/umiss.err" "$WORK/urun.err"
fi

# A file-system error there (the prepared folder's name is taken by a file):
# the path in it is system text too, as in the messages above.
mkdir -p "$uni/blocked"
: >"$uni/blocked/rom"
run_uni "$WORK/ufs" --data "$uni_win\\blocked" --prepare "$(winpath "$WORK/mame")"
fs_err="$(tr -d '\r' <"$WORK/ufs.err")"
fs_want="$(LC_ALL=C; printf '[%s\\blocked\\rom]' "${ready_dir%\\rom}")"
if [ "$rc" = 1 ] && [ -n "$ready_dir" ] && LC_ALL=C grep -F "create_directories" <<<"$fs_err" >/dev/null \
   && LC_ALL=C grep -F "$fs_want" <<<"$fs_err" >/dev/null; then
  pass "non-ASCII data folder: a file-system error prints its path as system text"
else
  fail "file-system error in a non-ASCII data folder (exit $rc)"; cat "$WORK/ufs.out" "$WORK/ufs.err"
fi

# An archive with neither extraction tool present.
mkdir -p "$WORK/zip dir"
cp "$WORK/mame/mw1_prg0.bin" "$WORK/zip dir/gloamrot.zip"
zip_win="$(winpath "$WORK/zip dir/gloamrot.zip")"
for how in prepare run; do
  if [ "$how" = prepare ]; then
    run_win "$WORK/zip" --data "$(winpath "$WORK/zipdata")" --prepare "$zip_win"
  else
    run_win "$WORK/zip" --data "$(winpath "$WORK/zipdata")" --headless "$zip_win"
  fi
  if [ "$rc" = 1 ] && [ "$(tr -d '\r' <"$WORK/zip.err")" = "error: Zip extract failed for $zip_win" ]; then
    pass "archive without tar.exe or PowerShell ($how): \"Zip extract failed for\" + path, exit code 1"
  else
    fail "archive without tools ($how): exit $rc"; cat "$WORK/zip.out" "$WORK/zip.err"
  fi
done

# Probe runs: the generated set and the demo set, with scripted inputs and
# the sound recorded (the demo's is not silent).
probe_args=(--probe 2000 --coin-frame 300 --start-frame 420 --right-frame 600)
run_linux "$WORK/lp" --data "$WORK/lin" "${probe_args[@]}" --probe-out "$WORK/lin-probe" "$WORK/lin/rom"
run_win "$WORK/wp" --data "$(winpath "$WORK/win")" "${probe_args[@]}" --probe-out "$(winpath "$WORK/win-probe")" \
  "$(winpath "$WORK/win/rom")"
same_dumps "generated set" "$WORK/lin-probe" "$WORK/win-probe" Linux
run_linux "$WORK/ld" --data "$WORK/lin" --demo "${probe_args[@]}" --probe-out "$WORK/lin-demo" --wav "$WORK/lin.wav"
run_win "$WORK/wd" --data "$(winpath "$WORK/win")" --demo "${probe_args[@]}" --probe-out "$(winpath "$WORK/win-demo")" \
  --wav "$(winpath "$WORK/win.wav")"
same_dumps "demo set" "$WORK/lin-demo" "$WORK/win-demo" Linux
if [ -s "$WORK/lin.wav" ] && cmp -s "$WORK/lin.wav" "$WORK/win.wav"; then
  pass "demo set: recorded WAV identical to Linux"
else
  fail "demo set: recorded WAV differs or is missing"
fi
same_output "generated set" "$WORK/lp.out" "$WORK/wp.out"
same_output "demo set" "$WORK/ld.out" "$WORK/wd.out"

# Movies across the systems: the same scripted run recorded by each program,
# and each movie verified by both, all to one frame count and final hash.
movie_args=(--demo --probe 1300 --coin-frame 300 --start-frame 420 --right-frame 600)
run_linux "$WORK/lmr" --data "$WORK/lin" "${movie_args[@]}" --probe-out "$WORK/lin-mprobe" \
  --record-movie "$WORK/lin.mwmovie"
run_win "$WORK/wmr" --data "$(winpath "$WORK/win")" "${movie_args[@]}" --probe-out "$(winpath "$WORK/win-mprobe")" \
  --record-movie "$(winpath "$WORK/win.mwmovie")"
verdicts=()
for movie in lin win; do
  run_linux "$WORK/lv-$movie" --data "$WORK/lin" --demo --verify-movie "$WORK/$movie.mwmovie"
  verdicts+=("$rc $(tr -d '\r' <"$WORK/lv-$movie.out" | tail -n 1)")
  run_win "$WORK/wv-$movie" --data "$(winpath "$WORK/win")" --demo --verify-movie "$(winpath "$WORK/$movie.mwmovie")"
  verdicts+=("$rc $(tr -d '\r' <"$WORK/wv-$movie.out" | tail -n 1)")
done
if [[ "${verdicts[0]}" =~ ^0\ 1300\ frames,\ hash\ [0-9A-F]{16},\ ok$ ]] && [ "${verdicts[1]}" = "${verdicts[0]}" ] \
   && [ "${verdicts[2]}" = "${verdicts[0]}" ] && [ "${verdicts[3]}" = "${verdicts[0]}" ]; then
  pass "movies: Linux's verifies under Windows and Windows' under Linux, to one hash (${verdicts[0]#0 })"
else
  fail "movies across the systems (Linux movie: Linux, Windows; Windows movie: Linux, Windows):"
  printf '    %s\n' "${verdicts[@]}"
  cat "$WORK/lmr.err" "$WORK/wmr.err"
fi
# Videos: the same scripted run recorded by each program in the exact format
# (lossless H.264 in RGB, float PCM) decodes to the same pictures and samples
# at the same times, every frame; the Windows program's compact video
# (H.264 and AAC, as on Linux: its FFmpeg has x264) holds every frame too.
video_args=(--demo --probe 600 --coin-frame 300 --start-frame 420)
run_linux "$WORK/lvid" --data "$WORK/lin" "${video_args[@]}" --probe-out "$WORK/lin-vprobe" \
  --record-video "$WORK/lin.mkv"
lin_vid_rc=$rc
run_win "$WORK/wvid" --data "$(winpath "$WORK/win")" "${video_args[@]}" --probe-out "$(winpath "$WORK/win-vprobe")" \
  --record-video "$(winpath "$WORK/win.mkv")"
win_vid_rc=$rc
decoded() { ffmpeg -v error -i "$1" -map 0 -f framemd5 - 2>&1 | grep -v '^#' || true; }
lin_frames="$(decoded "$WORK/lin.mkv")"
win_frames="$(decoded "$WORK/win.mkv")"
exact_format() {
  ffprobe -v error -show_entries stream=codec_name,profile,pix_fmt,sample_fmt -of csv=p=0 "$1" 2>&1 | tr '\n' ' ' || true
}
lin_format="$(exact_format "$WORK/lin.mkv")"
win_format="$(exact_format "$WORK/win.mkv")"
if [ "$lin_vid_rc" = 0 ] && [ "$win_vid_rc" = 0 ] && [ "$(grep -c '^0,' <<<"$win_frames")" = 600 ] \
   && [ "$(grep -c '^1,' <<<"$win_frames")" = 600 ] && [ "$lin_frames" = "$win_frames" ] \
   && [ "$win_format" = "h264,High 4:4:4 Predictive,gbrp pcm_f32le,unknown,flt " ] && [ "$win_format" = "$lin_format" ]; then
  pass "exact video: 600 frames and their sound, decoded alike to Linux's, both lossless H.264 in RGB"
else
  fail "exact video (exit Linux $lin_vid_rc, Windows $win_vid_rc; formats \"$lin_format\", \"$win_format\"; or decoded frames differ or are missing)"
  diff <(echo "$lin_frames") <(echo "$win_frames") | head -n 10
  cat "$WORK/lvid.err" "$WORK/wvid.err"
fi
run_win "$WORK/wmp4" --data "$(winpath "$WORK/win")" "${video_args[@]}" --probe-out "$(winpath "$WORK/win-cprobe")" \
  --record-video "$(winpath "$WORK/win.mp4")"
got="$(ffprobe -v error -count_frames -show_entries stream=codec_name,profile,width,height,nb_read_frames -of csv=p=0 \
        "$WORK/win.mp4" 2>&1 | sort | tr '\n' ' ' || true)"
if [ "$rc" = 0 ] && [[ "$got" =~ ^aac,LC,[0-9]+\ h264,High,1152,896,600\ $ ]]; then
  pass "compact video: 600 frames of H.264 at 1152x896 with AAC sound"
else
  fail "compact video (exit $rc): $got"; cat "$WORK/wmp4.err"
fi
finished=$(date +%s)
echo "Windows stage: $passed checks passed, $failed failed; set-up and build $((built - started)) s," \
     "suites under Wine $((suites - built)) s, program checks $((finished - suites)) s."
[ "$failed" = 0 ]
