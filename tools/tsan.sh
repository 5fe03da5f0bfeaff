#!/usr/bin/env bash
# The play modes' sessions under ThreadSanitizer: --cecp and UCI search on a
# thread of their own while the session's thread reads input and answers
# some lines at once (bk, ".", hint, ping, isready, ponderhit, stop, ...).
# Builds the engine and the unit tests with -fsanitize=thread into
# $TSAN_DIR (build-tsan/ by default; cmake -DMURTLEX_TSAN=ON) and runs the
# tests that drive sessions, the search driver and the input reader: each
# runs the instrumented engine (MURTLEX_BIN of that build) or runs
# in-process, instrumented too. The first report ends the process with
# status 66, which fails its test. `make test-tsan` runs it, and so does
# `make soak`; `make test` does not.
#
# Then random --cecp sessions (tests/referee/cecpfuzz.mjs) against the
# instrumented engine: commands of every kind while it analyses and
# searches; a report ends the engine, a finding.
#
# Usage: tools/tsan.sh [-R REGEX] [-f SESSIONS]
#   -R REGEX     the ctest entries to run instead (e.g. sessionThreadsTest)
#   -f SESSIONS  fuzzed sessions (default 30; 0: none)
# Settings: TSAN_DIR, JOBS (compile jobs, 2), TEST_JOBS (tests at once, 2:
# the instrumented engine is slow, and sessions wait on it).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
# Suites that run the engine's threads: sessions of both protocols, books
# in play, the driver and its stop, the input reader.
tests='^([A-Za-z]+/)?(sessionThreadsTest|cecp[A-Za-z]*Test|uci[A-Za-z]*Test|protocolTest|bookPlayTest|searchDriverTest|strengthLevelTime|searchStop|inputSourceTest|hardInputTest)\.'
# But those that hold a single search to a fraction of a second by the
# wall clock, which the instrumented engine, several times slower, cannot
# keep on a busy machine (make test runs them).
wall_clock='\.(AShortClockIsNeverOverrun|AHeldBudgetStopsNothingUntilArmed)$'
sessions=30
while getopts "R:f:" opt; do
  case "$opt" in
    R) tests="$OPTARG" ;;
    f) sessions="$OPTARG" ;;
    *) sed -n '17,19p' "$0" >&2; exit 2 ;;
  esac
done

dir="$(realpath -m "${TSAN_DIR:-$root/build-tsan}")"
started=$SECONDS
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURTLEX_TSAN=ON -DMURTLEX_TESTS=ON \
  -DMURTLEX_WERROR=ON >/dev/null
cmake --build "$dir" -j "${JOBS:-2}" --target murtlex murtlex-tool murtlex_tests >/dev/null
echo "tsan: built in $((SECONDS - started)) s"
# A report's second stack (the earlier access) needs the history kept.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 history_size=4 ${TSAN_OPTIONS:-}"
status=0
ctest --test-dir "$dir" --output-on-failure -j "${TEST_JOBS:-2}" -R "$tests" -E "$wall_clock" || status=$?
if [ "$sessions" -gt 0 ]; then
  out="$(mktemp -d /tmp/murtlex-tsan-fuzz-XXXXXX)"
  node "$root/tests/referee/cecpfuzz.mjs" --engine "$dir/murtlex" --sessions "$sessions" --seed 1 \
    --out "$out" >"$out/cecpfuzz.txt" 2>&1 || fuzz_status=$?
  grep -E '^(cecpfuzz:|session .*FINDING)' "$out/cecpfuzz.txt" | cut -c1-300 | sed 's/^/tsan: /'
  if [ "${fuzz_status:-0}" -eq 0 ]; then rm -rf "$out"; else status=$fuzz_status; fi
fi
echo "tsan: done in $((SECONDS - started)) s, status $status"
exit "$status"
