#!/usr/bin/env bash
# tools/check-rooms.sh against small trees made here, one fault each, and
# against the project's own src/.
# usage: rooms_test.sh PATH/TO/check-rooms.sh PATH/TO/src
set -uo pipefail
CHECK="${1:?usage: rooms_test.sh check-rooms.sh src}"
SRC="${2:?usage: rooms_test.sh check-rooms.sh src}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0

# tree NAME FILE LINE: a tree whose rooms hold one harmless file each, plus
# FILE (relative to src) holding LINE.
tree() {
  local t="$WORK/$1"
  for r in shared cpu board platform session app; do
    mkdir -p "$t/$r"
    echo '#include "shared/types.h"' >"$t/$r/ok.h"
  done
  mkdir -p "$t/$(dirname "$2")"
  printf '// a file\n#include <vector>\n%s\n' "$3" >"$t/$2"
  echo "$t"
}

# expect NAME WANT_RC WANT_TEXT FILE LINE
expect() {
  local out rc
  out="$(bash "$CHECK" "$(tree "$1" "$4" "$5")" 2>&1)"; rc=$?
  if [ "$rc" != "$2" ] || { [ -n "$3" ] && [[ "$out" != *"$3"* ]]; } || { [ -z "$3" ] && [ -n "$out" ]; }; then
    echo "FAIL $1: exit $rc, said: $out"; failures=$((failures + 1))
  fi
}

expect core-up        1 "src/board/x.cpp:3: board includes session" board/x.cpp '#include "session/session.h"'
expect core-sdl       1 "src/cpu/x.h:3: cpu includes SDL"             cpu/x.h     '#include <SDL3/SDL.h>'
expect record-imgui   1 "src/board/x.cpp:3: board includes Dear ImGui" board/x.cpp '#include "imgui.h"'
expect tools          1 "src/app/x.cpp:3: app includes asm"           app/x.cpp   '#include "asm/assembler.h"'
expect spaced         1 "board includes platform"                     board/x.cpp '  #  include "platform/system.h"'
expect unknown-room   1 "src/extras: a room the table does not know"  extras/x.cpp '#include "shared/types.h"'
expect downwards      0 ""                                            session/x.cpp '#include "board/board.h"'
expect sdl-platform   0 ""                                            platform/x.cpp '#include <SDL3/SDL.h>'
expect same-room      0 ""                                            cpu/x.cpp   '#include "cpu/cpu6809.h"'

out="$(bash "$CHECK" "$SRC" 2>&1)" || { echo "FAIL the project's own src/: $out"; failures=$((failures + 1)); }
if [ "$failures" -gt 0 ]; then exit 1; fi
echo "rooms: all cases passed"
