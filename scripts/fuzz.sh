#!/usr/bin/env bash
# Runs every fuzz target (or only the ones named) for SECONDS seconds (default 60) over the
# seeds in vexa/fuzz/corpus, with JOBS parallel workers per target and as many build jobs
# (default 1; the environment's FUZZ_JOBS when set):
#   scripts/fuzz.sh [SECONDS] [JOBS] [TARGET...]
#   scripts/fuzz.sh --build-only [JOBS]     (what ./test.sh runs: every target must build)
# FUZZ_AT_ONCE=N runs N targets side by side.
# New inputs go to build-fuzz/corpus, crashes to build-fuzz/crashes; the seeds stay as they are.
set -euo pipefail
build_only=0
if [[ "${1:-}" == "--build-only" ]]; then build_only=1; shift; set -- 0 "$@"; fi
seconds="${1:-60}"
jobs="${2:-${FUZZ_JOBS:-1}}"
shift $(( $# < 2 ? $# : 2 ))
wanted=("$@")
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then echo "JOBS must be a positive number, not '$jobs'" >&2; exit 2; fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

# The newest clang on PATH unless CC and CXX say otherwise: the blob targets need clang 15 or
# later (std::source_location); with an older one CMake leaves them out and so does this script.
if [[ -z "${CXX:-}" ]]; then
  CC=clang CXX=clang++
  for v in 19 18 17 16 15; do
    if command -v "clang++-$v" >/dev/null; then CC="clang-$v" CXX="clang++-$v"; break; fi
  done
fi
# Any llvm-symbolizer reads the stack traces; clang looks only for its own version's.
symbolizer="$(command -v llvm-symbolizer || true)"
if [[ -n "$symbolizer" ]]; then export ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer"; fi

CC="${CC:-clang}" CXX="$CXX" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVX_BUILD_FUZZ=ON -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF >/dev/null
known="$(cmake --build "$build" --target help)"
targets=()
for dir in "$root"/vexa/fuzz/corpus/*/; do
  t="$(basename "$dir")"
  if (( ${#wanted[@]} )) && ! printf '%s\n' "${wanted[@]}" | grep -qx "$t"; then continue; fi
  if grep -q "^$t:" <<<"$known"; then
    targets+=("$t")
  elif (( build_only )); then
    echo "== $t: not built with $CXX" >&2; exit 1
  else
    echo "== $t: not built with $CXX, skipped"
  fi
done
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"
if (( build_only )); then echo "== ${#targets[@]} fuzz targets built with $CXX"; exit 0; fi
# One worker runs in this process; more run as libFuzzer's forked workers sharing the corpus.
parallel=()
if (( jobs > 1 )); then parallel=(-fork="$jobs"); fi

mkdir -p "$build/crashes"
# Other projects' leaks the sanitizer builds know of (never ours) are not findings here either.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}"
# FUZZ_AT_ONCE targets run side by side (default 1), each with its JOBS workers.
at_once="${FUZZ_AT_ONCE:-1}"
if ! [[ "$at_once" =~ ^[1-9][0-9]*$ ]]; then echo "FUZZ_AT_ONCE must be a positive number, not '$at_once'" >&2; exit 2; fi
run_one() {
  local t="$1"
  mkdir -p "$build/corpus/$t"
  local found=0
  if ! "$build/vexa/fuzz/$t" "${parallel[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/crashes/$t-" "$build/corpus/$t" "$root/vexa/fuzz/corpus/$t" 2>"$build/$t.log"; then
    found=1
  fi
  # One block per target, whole, however many run at once. libFuzzer's closing line (with
  # forked workers, the last of its status lines): runs, edges covered (cov), features (ft) and
  # corpus size.
  {
    echo "== $t (${seconds}s)"
    if (( found )); then echo "   found a failure: see $build/$t.log and $build/crashes/"; fi
    grep -a -E 'DONE|^#[0-9]+: cov:' "$build/$t.log" | tail -n 1 || tail -n 1 "$build/$t.log"
  } | flock "$build/crashes" cat
  return $found
}
status=0
running=0
for t in "${targets[@]}"; do
  if (( running >= at_once )); then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
while (( running > 0 )); do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
