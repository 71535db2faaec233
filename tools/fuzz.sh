#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60), from its
# committed seeds and its regression inputs. New inputs go to a scratch
# corpus, never into the repository; a crash stops the script with the
# input saved under BUILD/fuzz/ and a non-zero exit.
# usage: tools/fuzz.sh [SECONDS] [TARGET...]   (MW_FUZZ_BUILD: build folder)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
SECS="${1:-60}"
shift || true
BUILD="${MW_FUZZ_BUILD:-$ROOT/build-fuzz}"

# The newest clang with libFuzzer that tools/setup.sh installed.
CLANG=""
for v in 22 19 16; do
  if command -v "clang++-$v" >/dev/null && [ -f "/usr/lib/llvm-$v/lib/clang/$v/lib/linux/libclang_rt.fuzzer-x86_64.a" ]; then
    CLANG="$v"; break
  fi
done
[ -n "$CLANG" ] || { echo "fuzz: no clang with libFuzzer found (run tools/setup.sh)" >&2; exit 1; }

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
bash tools/configure.sh "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMW_FUZZ=ON -DMW_BUILD_TESTS=OFF \
  -DMW_BUILD_BENCH=OFF -DCMAKE_C_COMPILER="clang-$CLANG" -DCMAKE_CXX_COMPILER="clang++-$CLANG" "${launcher[@]}"

mapfile -t targets < <(grep -v '^$' "$BUILD/fuzz/targets.txt")
if [ $# -gt 0 ]; then targets=("$@"); fi
cmake --build "$BUILD" --target "${targets[@]/#/fuzz_}"

# Scratch corpora and the targets' own files (TMPDIR) in memory where there
# is a memory file system, removed at the end.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch="$(mktemp -d -p /dev/shm)"; else scratch="$(mktemp -d)"; fi
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tmp"
export TMPDIR="$scratch/tmp"
for t in "${targets[@]}"; do
  dirs=("$scratch/corpus-$t")
  mkdir -p "$scratch/corpus-$t"
  for d in "fuzz/corpus/$t" "fuzz/regressions/$t"; do
    if [ -d "$d" ]; then dirs+=("$d"); fi
  done
  # A target's own flags (fuzz/<name>.args, one line), such as a larger
  # -max_len than libFuzzer's 4096 bytes for inputs that must hold more.
  args=()
  if [ -f "fuzz/$t.args" ]; then read -r -a args < "fuzz/$t.args"; fi
  log="$BUILD/fuzz/$t.log"
  if ! "$BUILD/fuzz/fuzz_$t" -max_total_time="$SECS" -timeout=20 -rss_limit_mb=3072 -print_final_stats=1 \
       "${args[@]}" -artifact_prefix="$BUILD/fuzz/crash-$t-" "${dirs[@]}" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz: $t failed; the input is under $BUILD/fuzz/crash-$t-*" >&2
    exit 1
  fi
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  echo "fuzz: $t ${runs:-?} executions in ${SECS}s, no crash"
done
