#!/usr/bin/env bash
# Measures the search's speed with hyperfine, every comparison side by side
# in one hyperfine run, and prints medians and ratios:
#   1. murtlex-tool think at depth 6 against stockfish's "go perft 6" from
#      the same position, on twelve positions (openings, middlegames,
#      endgames);
#   2. think at depth 7 on three middlegames, with the cache and without it
#      (--cache off: the search as it was before the cache) when asked for;
#   3. the search against the straightforward reference search (think-
#      reference) at depths 4 and 5;
#   4. peak memory of a depth-7 think (GNU time);
#   5. protocol mode with "time 90000" (depth 7): the first move from the
#      start, timed from start-up (which includes "go") to the reply.
# Usage: tools/bench-compare.sh [BUILD_DIR] [RUNS] [SECTIONS]
#   defaults: build, 3, "1 2 3 4 5"; set UNCACHED=1 to add the depth-7
#   searches without the cache (several minutes each).
# The machine may be shared: the script prints the load average before each
# section; quote medians.
# Needs hyperfine, stockfish and GNU time (scripts/install-deps.sh).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-3}"
sections="${3:-1 2 3 4 5}"
tool="$build/murtlex-tool"
engine="$build/murtlex"
stockfish="$(command -v stockfish || echo /usr/games/stockfish)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for need in "$tool" "$engine" "$stockfish" /usr/bin/time; do
  [ -x "$need" ] || { echo "missing: $need" >&2; exit 1; }
done
command -v hyperfine > /dev/null || { echo "missing: hyperfine" >&2; exit 1; }

START="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
SICILIAN="rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5"
RUY_LOPEZ="r1bqk2r/1pppbppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 4 6"
QUEENS_GAMBIT="rnbq1rk1/ppp1bppp/4pn2/3p2B1/2PP4/2N1P3/PP3PPP/R2QKBNR w KQ - 1 6"
KINGS_INDIAN="r1bq1rk1/pp1nppbp/2pp1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 8"
MIDDLEGAME="r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"
KIWIPETE="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
PROMOTIONS="r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"
CHECKS="rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"
QUEEN_ENDING="8/5pk1/6p1/3Q4/8/6P1/4qPK1/8 w - - 0 1"
ROOK_ENDING="8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
PAWN_ENDING="8/pp3k2/2p1p3/3pP1p1/3P2P1/2P2K2/PP6/8 w - - 0 1"
SEED=1

# Median of each command in a hyperfine JSON export, and the ratio of the
# first to the second.
report() {
  python3 - "$1" "$2" <<'EOF'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
label = sys.argv[2]
a, b = results[0]["median"], results[1]["median"]
print(f"{label}: {a:.3f} s against {b:.3f} s (medians), ratio {a / b:.2f}")
EOF
}
median() {
  python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results']; print(' '.join(f\"{x['command']}: {x['median']:.2f} s\" for x in r))" "$1"
}
load() { echo "(load average: $(cut -d' ' -f1-3 /proc/loadavg))"; }
wants() { [[ " $sections " == *" $1 "* ]]; }

if wants 1; then
  echo "== 1. murtlex think depth 6 against stockfish go perft 6 $(load)"
  n=0
  for name in START SICILIAN RUY_LOPEZ QUEENS_GAMBIT KINGS_INDIAN MIDDLEGAME KIWIPETE PROMOTIONS CHECKS QUEEN_ENDING \
    ROOK_ENDING PAWN_ENDING; do
    fen="${!name}"
    n=$((n + 1))
    printf 'position fen %s\ngo perft 6\nquit\n' "$fen" > "$work/perft$n.txt"
    hyperfine -w 0 -r "$runs" --export-json "$work/sf$n.json" \
      -n "murtlex think 6" "'$tool' think '$fen' 6 $SEED" \
      -n "stockfish perft 6" "'$stockfish' < '$work/perft$n.txt'" > "$work/sf$n.log"
    report "$work/sf$n.json" "$name, depth 6: murtlex/stockfish"
  done
fi

if wants 2; then
  echo "== 2. murtlex think depth 7 on middlegames $(load)"
  for name in QUEENS_GAMBIT KINGS_INDIAN RUY_LOPEZ; do
    fen="${!name}"
    commands=(-n "think 7" "'$tool' think '$fen' 7 $SEED")
    [ "${UNCACHED:-0}" = 1 ] && commands+=(-n "think 7, no cache" "'$tool' --cache off think '$fen' 7 $SEED")
    hyperfine -w 0 -r "$runs" --export-json "$work/d7.json" "${commands[@]}" > "$work/d7.log"
    echo "$name: $(median "$work/d7.json")"
  done
fi

if wants 3; then
  echo "== 3. the search against the straightforward reference search $(load)"
  for depth in 4 5; do
    for fen in "$START" "$KIWIPETE"; do
      hyperfine -N -w 1 -r "$runs" --export-json "$work/ref.json" \
        -n "reference" "$tool think-reference '$fen' $depth $SEED" \
        -n "search" "$tool think '$fen' $depth $SEED" > "$work/ref.log"
      report "$work/ref.json" "depth $depth, $fen: reference/search (speed-up)"
    done
  done
fi

if wants 4; then
  echo "== 4. peak memory, think at depth 7 (Queen's Gambit) $(load)"
  /usr/bin/time -v "$tool" think "$QUEENS_GAMBIT" 7 "$SEED" 2> "$work/time.txt" > /dev/null
  grep -E "Maximum resident set size|Elapsed" "$work/time.txt"
fi

if wants 5; then
  echo "== 5. protocol mode, time 90000 (depth 7), first move from the start after go $(load)"
  printf 'xboard\nprotover 2\nnew\ntime 90000\notim 90000\ngo\nquit\n' > "$work/protocol.txt"
  (cd "$work" && hyperfine -w 0 -r 1 --export-json "$work/protocol.json" \
    "'$engine' < '$work/protocol.txt' > '$work/protocol.out'" > "$work/protocol.log")
  grep '^move' "$work/protocol.out" || true
  python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results'][0]; print(f\"start-up to reply: {r['median']:.1f} s\")" "$work/protocol.json"
fi
