#!/usr/bin/env bash
# The long checks that the default test run leaves out:
#   1. refereed games (tests/referee/match.mjs, chess.js as the referee):
#      GAMES against fairymax and GAMES against itself, with the release
#      build, and a few of each with the sanitizer build; and the unit
#      tests' refereed games and the full-width search's differential
#      tests with the sanitizer build (ctest label "soak"; make test runs
#      them with the release build only);
#   2. long self-play games under AddressSanitizer/UndefinedBehaviorSanitizer
#      and under valgrind, from the opening and past a piece's history
#      capacity (murtlex-tool selfplay after knight shuffles);
#   3. a short match in xboard against fairymax (tools/xboard-match.sh);
#   4. perft counts of promotion positions against chess.js, live (the unit
#      tests hold the same counts as a table), and the --cecp game's moves,
#      takebacks and set-up positions in many random games against chess.js
#      (a new seed each run, printed; the unit tests run a few with seed 1);
#   5. --cecp: games as python-chess drives the engine (takebacks, analysis,
#      set-up positions) against fairymax and stockfish at fixed depth and
#      on clocks, a few with the sanitizer build, and xboard matches from a
#      FEN, with 40 moves a minute and at one minute a game;
#   6. UCI: games as python-chess's UCI client drives the engine (the bare
#      executable and --uci in turn; takebacks, analyses with MultiPV and
#      searchmoves, pondering) against fairymax and stockfish, from the
#      start and from a set-up position, at fixed depth and on clocks from
#      1+0 to 3+2 minutes, a few with the sanitizer build, and an xboard
#      match through polyglot;
#   7. the Windows executables under Wine against the Linux ones
#      (tools/wine-test.sh);
#   8. the engine and its unit tests built with clang and libc++, the
#      nearest to a macOS build that runs here;
#   9. --cecp: random sessions of protocol commands in random orders, each
#      output line refereed (tests/referee/cecpfuzz.mjs), with the release
#      and the sanitizer build;
#  10. the sessions' tests against the engine built with ThreadSanitizer
#      (tools/tsan.sh, make test-tsan).
#
# Usage: tools/soak.sh [-g GAMES] [-o OUTDIR] [-x] [-s SEED]
#   -g GAMES   refereed games per opponent (default 20)
#   -o OUTDIR  where PGNs and logs go (default: a new directory under /tmp)
#   -x         skip the xboard match (it takes a few minutes)
#   -s SEED    first seed of the fuzzed sessions (default 1)
# Builds $BUILD_DIR, $ASAN_DIR and $TSAN_DIR (default build/, build-asan/
# and build-tsan/, as the Makefile does), $WINDOWS_DIR (build-windows/,
# cross-compiled) and $CLANG_DIR (build-clang/). Exit status 0 when everything held.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
games=20
outdir=""
xboard=1
seed=1
while getopts "g:o:xs:" opt; do
  case "$opt" in
    g) games="$OPTARG" ;;
    o) outdir="$OPTARG" ;;
    x) xboard=0 ;;
    s) seed="$OPTARG" ;;
    *) sed -n '37,41p' "$0" >&2; exit 2 ;;
  esac
done
[ -n "$outdir" ] || outdir="$(mktemp -d /tmp/murtlex-soak-XXXXXX)"
mkdir -p "$outdir"

# Refereed games at these depths; the sanitizer build plays this many.
fairymax_depth=3
self_depth=2
sanitized_games=4
# Fuzzed --cecp sessions (a few seconds each), and how many of them run
# with the sanitizer build.
fuzzed_sessions=300
sanitized_sessions=60
# Random games of the --cecp game against chess.js, and their length.
takeback_games=400
sanitized_takeback_games=40
takeback_plies=300
# Knight round trips before the long self-play games: 244 moves each (the
# game crosses the capacity) and 250 (it starts beyond).
shuffles_to_fill=122
shuffles_past=125
start_fen='rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'

# Absolute: the games and self-play runs start the engine from a directory
# of their own.
build="$(realpath -m "${BUILD_DIR:-$root/build}")"
asan="$(realpath -m "${ASAN_DIR:-$root/build-asan}")"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 2 --target murtlex murtlex-tool >/dev/null
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURTLEX_SANITIZE=ON -DMURTLEX_TESTS=ON >/dev/null
cmake --build "$asan" -j 2 --target murtlex murtlex-tool murtlex_tests >/dev/null
windows="$(realpath -m "${WINDOWS_DIR:-$root/build-windows}")"
cmake -S "$root" -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DMURTLEX_TESTS=OFF -DMURTLEX_WERROR=ON >/dev/null
cmake --build "$windows" -j 2 --target murtlex murtlex-tool >/dev/null

failures=0
passes=0
check() {
  local name="$1"
  shift
  local started=$SECONDS
  if "$@"; then
    passes=$((passes + 1))
    echo "soak: ok   $name ($((SECONDS - started)) s)"
  else
    failures=$((failures + 1))
    echo "soak: FAIL $name ($((SECONDS - started)) s)"
  fi
}

# Extra arguments go to the match runner.
match() {
  local engine="$1" white="$2" black="$3" n="$4" depth="$5" out="$6"
  shift 6
  node "$root/tests/referee/match.mjs" --engine "$engine" --white "$white" --black "$black" \
    --games "$n" --depth "$depth" --out "$out" "$@" >"$out.txt" 2>&1
  local status=$?
  sed -n '/^terminations/,$p' "$out.txt"
  return $status
}

# One self-play run: status 0, exactly one result line, nothing on stderr
# (sanitizers and valgrind report there), and for the shuffled games a piece
# past its history capacity.
selfplay() {
  local dir="$1" want_busy="$2"
  shift 2
  mkdir -p "$dir"
  local status=0
  (cd "$dir" && "$@" >out.txt 2>err.txt) || status=$?
  local results
  results=$(grep -c -E '^(1-0|0-1|1/2-1/2) \{' "$dir/out.txt" || true)
  echo "  $(grep -E '^(1-0|0-1|1/2-1/2) \{' "$dir/out.txt" | head -1), $(grep -c '^move ' "$dir/out.txt") plies, status $status$(grep -o 'most moves by one piece: [0-9]*' "$dir/out.txt" | sed 's/^/, /')"
  [ "$status" -eq 0 ] && [ "$results" -eq 1 ] && [ ! -s "$dir/err.txt" ] || return 1
  if [ "$want_busy" = yes ]; then
    local busy
    busy=$(grep -o -E 'most moves by one piece: [0-9]+' "$dir/out.txt" | grep -o -E '[0-9]+$')
    [ "${busy:-0}" -gt 245 ] || return 1
  fi
}

shuffle_moves() {
  for _ in $(seq "$1"); do printf 'g1f3 g8f6 f3g1 f6g8 '; done
}

valgrind_run=(valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite)

echo "soak: output in $outdir"
check "$games refereed games against fairymax (depth $fairymax_depth)" \
  match "$build/murtlex" murtlex fairymax "$games" "$fairymax_depth" "$outdir/vs-fairymax"
check "$games refereed games against itself (depth $self_depth)" \
  match "$build/murtlex" murtlex murtlex "$games" "$self_depth" "$outdir/vs-self"
check "$sanitized_games sanitizer-build games against fairymax" \
  match "$asan/murtlex" murtlex fairymax "$sanitized_games" "$fairymax_depth" "$outdir/asan-vs-fairymax"
check "$sanitized_games sanitizer-build games against itself" \
  match "$asan/murtlex" murtlex murtlex "$sanitized_games" "$self_depth" "$outdir/asan-vs-self"
unit_games() {
  ctest --test-dir "$asan" --output-on-failure -j 2 -L soak >"$outdir/asan-unit-games.txt" 2>&1
  local status=$?
  grep -E '(Passed|Failed|\*\*\*).* sec$' "$outdir/asan-unit-games.txt"
  return $status
}
check "the unit tests' refereed games and full-width differentials, sanitizer build" unit_games

for depth in 1 2; do
  check "self-play -a -d $depth, sanitizers" selfplay "$outdir/selfplay-asan-d$depth" no "$asan/murtlex" -a -d "$depth"
  check "self-play -a -d $depth, valgrind" selfplay "$outdir/selfplay-valgrind-d$depth" no "${valgrind_run[@]}" "$build/murtlex" -a -d "$depth"
done
for shuffles in "$shuffles_to_fill" "$shuffles_past"; do
  # shellcheck disable=SC2046
  check "self-play after $shuffles knight round trips, sanitizers" selfplay "$outdir/long-asan-$shuffles" yes \
    "$asan/murtlex-tool" selfplay "$start_fen" 2 "$shuffles" $(shuffle_moves "$shuffles")
  # shellcheck disable=SC2046
  check "self-play after $shuffles knight round trips, valgrind" selfplay "$outdir/long-valgrind-$shuffles" yes \
    "${valgrind_run[@]}" "$build/murtlex-tool" selfplay "$start_fen" 2 "$shuffles" $(shuffle_moves "$shuffles")
done

check "perft of promotion positions against chess.js" \
  node "$root/tests/rules/perft_vs_chessjs.mjs" "$build/murtlex-tool" "$root/tests/referee/node_modules"
rules_seed=$((RANDOM * 32768 + RANDOM))
takebacks() {
  local tool="$1" n="$2" out="$3"
  node "$root/tests/rules/takebacks_vs_chessjs.mjs" "$tool" "$root/tests/referee/node_modules" \
    --games "$n" --plies "$takeback_plies" --seed "$rules_seed" >"$out" 2>&1
  local status=$?
  tail -3 "$out"
  return $status
}
check "--cecp game: $takeback_games random games with takebacks against chess.js (seed $rules_seed)" \
  takebacks "$build/murtlex-tool" "$takeback_games" "$outdir/takebacks.txt"
check "--cecp game: $sanitized_takeback_games of them with the sanitizer build (seed $rules_seed)" \
  takebacks "$asan/murtlex-tool" "$sanitized_takeback_games" "$outdir/takebacks-asan.txt"

py=(--client python-chess --takebacks 3 --analyse 2)
set_up='r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5'
check "--cecp: $games python-chess games against fairymax (depth $fairymax_depth)" \
  match "$build/murtlex" murtlex fairymax "$games" "$fairymax_depth" "$outdir/cecp-vs-fairymax" "${py[@]}"
check "--cecp: $games python-chess games against stockfish from a set-up position" \
  match "$build/murtlex" murtlex stockfish "$games" "$fairymax_depth" "$outdir/cecp-vs-stockfish-fen" "${py[@]}" --fen "$set_up"
for tc in 60+0 180+2; do
  check "--cecp: 4 python-chess games against fairymax at $tc" \
    match "$build/murtlex" murtlex fairymax 4 "$fairymax_depth" "$outdir/cecp-vs-fairymax-$tc" "${py[@]}" --tc "$tc"
done
check "--cecp: 4 python-chess games against stockfish at 60+1" \
  match "$build/murtlex" murtlex stockfish 4 "$fairymax_depth" "$outdir/cecp-vs-stockfish-60+1" "${py[@]}" --tc 60+1
check "--cecp: $sanitized_games sanitizer-build python-chess games against itself" \
  match "$asan/murtlex" murtlex murtlex "$sanitized_games" "$self_depth" "$outdir/cecp-asan-vs-self" "${py[@]}"

uci=(--client uci --takebacks 2 --analyse 2 --ponder)
check "UCI: $games games against fairymax (depth $fairymax_depth)" \
  match "$build/murtlex" murtlex fairymax "$games" "$fairymax_depth" "$outdir/uci-vs-fairymax" "${uci[@]}"
check "UCI: $games games against stockfish from a set-up position" \
  match "$build/murtlex" murtlex stockfish "$games" "$fairymax_depth" "$outdir/uci-vs-stockfish-fen" "${uci[@]}" --fen "$set_up"
for tc in 60+0 180+2; do
  check "UCI: 4 games against fairymax at $tc" \
    match "$build/murtlex" murtlex fairymax 4 "$fairymax_depth" "$outdir/uci-vs-fairymax-$tc" "${uci[@]}" --tc "$tc"
  check "UCI: 2 games against stockfish at $tc" \
    match "$build/murtlex" murtlex stockfish 2 "$fairymax_depth" "$outdir/uci-vs-stockfish-$tc" "${uci[@]}" --tc "$tc"
  check "UCI: 2 games against stockfish at $tc from a set-up position" \
    match "$build/murtlex" murtlex stockfish 2 "$fairymax_depth" "$outdir/uci-vs-stockfish-fen-$tc" "${uci[@]}" --tc "$tc" --fen "$set_up"
done
check "UCI: $sanitized_games sanitizer-build games against itself" \
  match "$asan/murtlex" murtlex murtlex "$sanitized_games" "$self_depth" "$outdir/uci-asan-vs-self" "${uci[@]}"

fuzz_sessions() {
  local engine="$1" n="$2" out="$3"
  node "$root/tests/referee/cecpfuzz.mjs" --engine "$engine" --sessions "$n" --seed "$seed" --out "$out" >"$out.txt" 2>&1
  local status=$?
  grep -E '^(cecpfuzz:|  [0-9]+ x |session .*FINDING)' "$out.txt" | cut -c1-300
  return $status
}
check "the CECP referee's own cases" node "$root/tests/referee/referee_cases.mjs"
check "--cecp: $fuzzed_sessions fuzzed sessions, refereed" fuzz_sessions "$build/murtlex" "$fuzzed_sessions" "$outdir/cecpfuzz"
check "--cecp: $sanitized_sessions fuzzed sessions, sanitizer build" \
  fuzz_sessions "$asan/murtlex" "$sanitized_sessions" "$outdir/cecpfuzz-asan"

if [ "$xboard" -eq 1 ]; then
  check "xboard match against fairymax" "$root/tools/xboard-match.sh" -n 2 -e "$build/murtlex" -o "$outdir/xboard"
  check "xboard: --cecp from a FEN (-lpf)" "$root/tools/xboard-match.sh" -c -n 2 -t 1 -i 1 -f "$set_up" \
    -e "$build/murtlex" -o "$outdir/xboard-cecp-fen"
  check "xboard: --cecp at 40 moves a minute" "$root/tools/xboard-match.sh" -c -n 2 -m 40 -t 1 \
    -e "$build/murtlex" -o "$outdir/xboard-cecp-mps"
  check "xboard: --cecp at one minute a game" "$root/tools/xboard-match.sh" -c -n 2 -t 1 -i 0 \
    -e "$build/murtlex" -o "$outdir/xboard-cecp-blitz"
  check "xboard: UCI through polyglot at 1+1" "$root/tools/xboard-match.sh" -u -n 2 -t 1 -i 1 \
    -e "$build/murtlex" -o "$outdir/xboard-uci-polyglot"
fi

check "the Windows executables under Wine" \
  env BUILD_DIR="$build" WINDOWS_DIR="$windows" bash "$root/tools/wine-test.sh" -o "$outdir/wine"

# GoogleTest from its sources: the installed library is built against
# libstdc++.
clang_libcxx() {
  local dir
  dir="$(realpath -m "${CLANG_DIR:-$root/build-clang}")"
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DMURTLEX_TESTS=ON \
    -DMURTLEX_WERROR=ON -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ \
    -DMURTLEX_GTEST_SOURCE=/usr/src/googletest >"$outdir/clang-build.txt" 2>&1 &&
    cmake --build "$dir" -j 2 >>"$outdir/clang-build.txt" 2>&1 &&
    ctest --test-dir "$dir" --output-on-failure -j 4 >"$outdir/clang-tests.txt" 2>&1
  local status=$?
  tail -3 "$outdir/clang-tests.txt" 2>/dev/null | sed 's/^/  /'
  return $status
}
check "clang and libc++: the engine and its unit tests" clang_libcxx

thread_sanitizer() {
  TSAN_DIR="${TSAN_DIR:-$root/build-tsan}" bash "$root/tools/tsan.sh" >"$outdir/tsan.txt" 2>&1
  local status=$?
  grep -E '^(tsan:|[0-9]+% tests passed|Total Test time)' "$outdir/tsan.txt" | sed 's/^/  /'
  return $status
}
check "the sessions under ThreadSanitizer (tools/tsan.sh)" thread_sanitizer

echo "soak: $passes passed, $failures failed in $SECONDS s"
[ "$failures" -eq 0 ]
