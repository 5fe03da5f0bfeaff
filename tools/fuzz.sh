#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a while, starting from
# the seed corpus in tests/fuzz/corpus and every past finding in
# tests/fuzz/regressions.
#
# Usage: tools/fuzz.sh [-t SECONDS_PER_TARGET] [-o OUTDIR] [TARGET...]
#   TARGET: protocol, console, usermove, fen, cecp (default: all five)
# A crash leaves its input in OUTDIR/<target>/ (crash-*, leak-*, timeout-*)
# and makes the script fail; copy it into tests/fuzz/regressions/<target>/
# once fixed, so that the unit tests replay it.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=150
outdir=""
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
# Longest input tried; a protocol session of a few hundred lines.
max_len=4096
# Seconds one input may take before it counts as a hang.
input_timeout=30

while getopts "t:o:" opt; do
  case "$opt" in
    t) seconds="$OPTARG" ;;
    o) outdir="$OPTARG" ;;
    *) sed -n '6,12p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(protocol console usermove fen cecp)

[ -n "$outdir" ] || outdir="$(mktemp -d /tmp/murtlex-fuzz-XXXXXX)"
mkdir -p "$outdir"

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMURTLEX_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j 2 --target "${targets[@]/#/fuzz_}" >/dev/null

failed=0
for target in "${targets[@]}"; do
  work="$outdir/$target"
  mkdir -p "$work/corpus"
  # The fuzzer adds what it finds to the first directory: keep the
  # project's corpus read-only by working on a copy.
  cp -n "$root/tests/fuzz/corpus/$target/"* "$root/tests/fuzz/regressions/$target/"* "$work/corpus/" 2>/dev/null || true
  status=0
  (cd "$work" && "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" \
    -timeout="$input_timeout" -print_final_stats=1 -artifact_prefix="$work/" corpus) >"$work/fuzz.log" 2>&1 || status=$?
  runs="$(grep -o -E 'stat::number_of_executed_units: *[0-9]+' "$work/fuzz.log" | grep -o -E '[0-9]+$' || echo '?')"
  took="$(grep -o -E 'Done [0-9]+ runs in [0-9]+ second' "$work/fuzz.log" | grep -o -E 'in [0-9]+' | grep -o -E '[0-9]+' || echo '?')"
  # The last progress line's coverage: code edges reached and features seen.
  coverage="$(grep -o -E 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$work/fuzz.log" | tail -1 || true)"
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "fuzz $target: FINDING after $runs executions (exit $status); see $work/fuzz.log and $work/crash-* $work/timeout-*"
  else
    echo "fuzz $target: $runs executions in $took s, no finding (${coverage:-cov: ?})"
  fi
done
echo "fuzz logs and corpora: $outdir"
exit "$failed"
