#!/usr/bin/env bash
# The rooms under src/ and what each may include: a room includes only the
# rooms below it, SDL stays in the platform, Dear ImGui in the platform and
# the debugger's panels. Prints each include that breaks this, with its file
# and line, and exits 1 when there is one.
# usage: tools/check-rooms.sh [SRC_DIR]
set -euo pipefail
SRC="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)}"

core="shared cpu video sound board"
declare -A may=(
  [shared]=""
  [cpu]="shared"
  [video]="shared"
  [sound]="shared"
  [board]="shared cpu video sound"
  [romset]="shared"
  [ui]="shared"
  [platform]="shared ui romset"
  [demo]="shared romset"
  [record]="$core ui platform"
  [debugger]="$core platform"
  [script]="$core platform record debugger"
  [session]="$core romset ui platform demo record debugger script"
  [app]="$core romset ui platform demo record debugger script session"
  [libretro]="$core romset ui platform demo record debugger script session"
  [web]="$core romset ui demo record"
)

bad=0
say() { echo "$1"; bad=1; }
for dir in "$SRC"/*/; do
  room="$(basename "$dir")"
  if [ -z "${may[$room]+set}" ]; then
    say "src/$room: a room the table does not know"
    continue
  fi
  allowed=" $room ${may[$room]} "
  while IFS=: read -r file line text; do
    rel="src/${file#"$SRC"/}"
    if [[ "$text" =~ include[[:space:]]*\"([a-z_0-9]+)/ ]]; then
      to="${BASH_REMATCH[1]}"
      [[ "$allowed" == *" $to "* ]] || say "$rel:$line: $room includes $to"
    elif [[ "$text" =~ include[[:space:]]*\<SDL ]]; then
      [ "$room" = platform ] || say "$rel:$line: $room includes SDL"
    elif [[ "$text" =~ include[[:space:]]*[\<\"]imgui ]]; then
      [ "$room" = platform ] || [[ "$rel" == src/debugger/panels/* ]] || say "$rel:$line: $room includes Dear ImGui"
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' "$dir" --include='*.h' --include='*.cpp' || true)
done
exit "$bad"
