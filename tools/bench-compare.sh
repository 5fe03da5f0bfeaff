#!/usr/bin/env bash
# Measures the search's speed with hyperfine, every comparison side by side
# in one hyperfine run, and prints medians and ratios:
#   1. murtlex-tool think against stockfish's "go perft" at the same depth
#      from the same position (start at 6; two middlegames at 5);
#   2. the search against the straightforward reference search (think-
#      reference) at depths 4 and 5;
#   3. peak memory of a depth-6 think (GNU time);
#   4. protocol mode with "time 90000" (depth 7): the first move from the
#      start, timed from start-up (which includes "go") to the reply.
# Usage: tools/bench-compare.sh [BUILD_DIR] [RUNS]   (defaults: build, 5)
# Needs hyperfine, stockfish and GNU time (scripts/install-deps.sh).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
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
KIWIPETE="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
MIDDLEGAME="r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"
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

echo "== murtlex think against stockfish go perft, same position and depth"
n=0
for case in "6|$START" "5|$KIWIPETE" "5|$MIDDLEGAME"; do
  depth="${case%%|*}"
  fen="${case#*|}"
  n=$((n + 1))
  printf 'position fen %s\ngo perft %s\nquit\n' "$fen" "$depth" > "$work/perft$n.txt"
  hyperfine -w 1 -r "$runs" --export-json "$work/sf$n.json" \
    -n "murtlex think depth $depth" "'$tool' think '$fen' $depth $SEED" \
    -n "stockfish perft $depth" "'$stockfish' < '$work/perft$n.txt'" > "$work/sf$n.log"
  report "$work/sf$n.json" "position $n ($fen), depth $depth: murtlex/stockfish"
done

echo "== the search against the straightforward reference search"
for depth in 4 5; do
  for fen in "$START" "$KIWIPETE"; do
    hyperfine -N -w 1 -r "$runs" --export-json "$work/ref.json" \
      -n "reference" "$tool think-reference '$fen' $depth $SEED" \
      -n "search" "$tool think '$fen' $depth $SEED" > "$work/ref.log"
    report "$work/ref.json" "depth $depth, $fen: reference/search (speed-up)"
  done
done

echo "== peak memory, think at depth 6 from the start"
/usr/bin/time -v "$tool" think "$START" 6 "$SEED" 2> "$work/time.txt" > /dev/null
grep "Maximum resident set size" "$work/time.txt"

echo "== protocol mode, time 90000 (depth 7), first move from the start after go"
printf 'xboard\nprotover 2\nnew\ntime 90000\notim 90000\ngo\nquit\n' > "$work/protocol.txt"
(cd "$work" && hyperfine -w 0 -r 1 --export-json "$work/protocol.json" \
  "'$engine' < '$work/protocol.txt' > '$work/protocol.out'" > "$work/protocol.log")
grep '^move' "$work/protocol.out" || true
python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results'][0]; print(f\"start-up to reply: {r['median']:.1f} s\")" "$work/protocol.json"
