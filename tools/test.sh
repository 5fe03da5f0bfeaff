#!/usr/bin/env bash
# Builds with warnings as errors and runs the tests; `make test` runs it
# after installing the dependencies. One build directory holds the engine
# twice, as released and with AddressSanitizer and UndefinedBehaviorSanitizer
# (asan/), and the tests, compiled once and linked against each.
#   tools/test.sh           everything, in this order:
#     1. the release engine and the tests;
#     2. the tests, in the background, while
#     3. the sanitized engine and its tests' binary build at a lower
#        priority: most tests wait (on the engine's pauses, on other
#        programs, on pipes), the compiler takes the idle cores and yields
#        them whenever a test wants one;
#     4. the tests' report, once they end;
#     5. the tests against the sanitized engine (label "asan"), without
#        those too slow for it (ASAN_EXCLUDE, a ctest -E pattern) and those
#        that `make soak` runs (label "soak");
#     6. the format check.
#   tools/test.sh release   steps 1 and 2, the tests in the foreground
#   tools/test.sh asan      steps 1, 3 and 5
# Stops at the first step that fails, with its exit status.
# Settings (the Makefile passes its own): BUILD_DIR, JOBS, TEST_JOBS,
# ASAN_EXCLUDE.
set -euo pipefail

build="${BUILD_DIR:-build}"
jobs="${JOBS:-2}"
test_jobs="${TEST_JOBS:-4}"
asan_exclude="${ASAN_EXCLUDE:-Deep}"

release_tests=(ctest --test-dir "$build" --output-on-failure -j "$test_jobs" -LE asan)
asan_tests=(ctest --test-dir "$build" --output-on-failure -j "$test_jobs" -L asan -LE soak -E "$asan_exclude")

build_release() {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMURTLEX_TESTS=ON -DMURTLEX_WERROR=ON \
    -DMURTLEX_SANITIZED_TESTS=ON &&
    cmake --build "$build" -j "$jobs" --target murtlex murtlex-tool murtlex_tests
}

# $@: what to run cmake through (nice), or nothing.
build_asan() { "$@" cmake --build "$build" -j "$jobs" --target murtlex_tests_asan; }

case "${1:-all}" in
  release)
    build_release
    "${release_tests[@]}"
    exit
    ;;
  asan)
    build_release
    build_asan
    "${asan_tests[@]}"
    exit
    ;;
  all) ;;
  *) sed -n '2,21p' "$0" >&2; exit 2 ;;
esac

# 1.
build_release

# 2. In a process group of their own, so that they all end together when
# the run is interrupted.
log="$build/release-tests.log"
echo "test: the tests run in the background; their report follows the sanitized build"
setsid -w "${release_tests[@]}" >"$log" 2>&1 &
background=$!
trap 'kill -- "-$background" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

# 3. A failure here is reported after the tests'.
asan_status=0
build_asan nice -n 5 || asan_status=$?

# 4.
release_status=0
wait "$background" || release_status=$?
trap - EXIT INT TERM
echo "test: the tests' report ($log):"
cat "$log"
[ "$release_status" -eq 0 ] || exit "$release_status"
[ "$asan_status" -eq 0 ] || exit "$asan_status"

# 5.
"${asan_tests[@]}"

# 6.
bash tools/check-format.sh
