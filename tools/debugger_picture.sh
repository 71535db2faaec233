#!/usr/bin/env bash
# Takes docs/debugger.png: the program on the demo set in a private Xvfb
# server, debug_menu on, F1 opens the debug window, a few command lines are
# typed into its console, and the window is grabbed.
# usage: tools/debugger_picture.sh BUILD_DIR [OUTPUT.png]
# Needs Xvfb, xdotool and ffmpeg (x11grab).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:?usage: debugger_picture.sh BUILD_DIR [OUTPUT.png]}"
OUT="${2:-$ROOT/docs/debugger.png}"
PROGRAM="$BUILD/src/app/mirewick"
WORK="$(mktemp -d)"
DISPLAY_NUMBER=:$((90 + RANDOM % 100))
cleanup() {
    [ -n "${APP:-}" ] && kill "$APP" 2>/dev/null || true
    [ -n "${SERVER:-}" ] && kill "$SERVER" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb "$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
SERVER=$!
sleep 1
export DISPLAY="$DISPLAY_NUMBER"
mkdir -p "$WORK/data"
printf 'debug_menu=1\n' > "$WORK/data/options.cfg"
SDL_AUDIODRIVER=dummy "$PROGRAM" --demo --data "$WORK/data" --scale 4 >"$WORK/log" 2>&1 &
APP=$!
sleep 4  # the window settled, the demo's attract mode under way
WINDOW=""
for _ in $(seq 50); do
    WINDOW="$(xdotool search --onlyvisible --name Mirewick 2>/dev/null | head -1 || true)"
    [ -n "$WINDOW" ] && break
    sleep 0.2
done
[ -n "$WINDOW" ] || { echo "debugger_picture: no window" >&2; cat "$WORK/log" >&2; exit 1; }
xdotool windowfocus --sync "$WINDOW" key F1
sleep 1
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
# The console's input line runs along the bottom of the debugger window.
xdotool mousemove --window "$WINDOW" $((WIDTH / 2)) $((HEIGHT * 962 / 1000))
sleep 0.3
xdotool click 1
sleep 0.3
for line in "bp main E35F" "bp main E347" "go" "step main 2" "regs sound" "dump main 0200 20" "search start main 0200 100" "watch main 0202" "watch main 0204 16"; do
    xdotool type --delay 40 "$line"
    xdotool key Return
    sleep 0.8
done
sleep 1
ffmpeg -loglevel error -y -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY_NUMBER+$X,$Y" -frames:v 1 "$OUT"
echo "$OUT"
