#!/usr/bin/env bash
# Measures the game search of the play modes (--cecp, --uci) and prints
# medians:
#   1. under Exact, depth 8 (murtlex-tool play-search FEN 8 exact) against
#      the full-width search at depth 6 with the play modes' valuation
#      (murtlex-tool --mate think FEN 6 1), on three middlegames, each run
#      under GNU time for wall and CPU (user+sys), the runs of a position
#      alternated (a, b, a, b, ...) so that a change of load falls on both;
#      the CPU ratio of the two;
#   2. the depth the default settings complete in "go movetime 1000" over
#      UCI, on the same middlegames and Kiwipete, and the positions made.
# Usage: tools/bench-play.sh [BUILD_DIR] [RUNS] [SECTIONS]
#   defaults: build, 5, "1 2". The load average is printed before each
#   section; quote medians.
# Needs GNU time (scripts/install-deps.sh).
set -euo pipefail

build="${1:-build}"
runs="${2:-5}"
sections="${3:-1 2}"
tool="$(realpath "$build/murtlex-tool")"
engine="$(realpath "$build/murtlex")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

declare -A FENS=(
  [queens-gambit]="rnbq1rk1/ppp1bppp/4pn2/3p2B1/2PP4/2N1P3/PP3PPP/R2QKBNR w KQ - 1 6"
  [kings-indian]="3rqbk1/pp3r1p/3p1p2/2pRnPp1/4P3/2N3BP/PP2Q1P1/5R1K w - - 8 23"
  [italian]="r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"
  [kiwipete]="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
)
MIDDLEGAMES=(queens-gambit kings-indian italian)

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
load() { echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"; }

# Wall and CPU seconds of one run of the command, as "WALL CPU".
timed() {
  /usr/bin/time -f '%e %U %S' -o "$scratch/time" "$@" >/dev/null 2>&1
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$scratch/time"
}

exact_against_full_width() {
  echo "== 1. Exact depth 8 against the full-width search at depth 6 ($runs runs each, alternated)"
  load
  printf '%-15s %12s %12s %12s %12s %10s\n' position "exact wall" "exact cpu" "full wall" "full cpu" "cpu ratio"
  for name in "${MIDDLEGAMES[@]}"; do
    local fen="${FENS[$name]}" a=() b=()
    for ((i = 0; i < runs; i++)); do
      a+=("$(timed "$tool" play-search "$fen" 8 exact)")
      b+=("$(timed "$tool" --mate think "$fen" 6 1)")
    done
    local aw ac bw bc
    aw=$(printf '%s\n' "${a[@]}" | cut -d' ' -f1 | median)
    ac=$(printf '%s\n' "${a[@]}" | cut -d' ' -f2 | median)
    bw=$(printf '%s\n' "${b[@]}" | cut -d' ' -f1 | median)
    bc=$(printf '%s\n' "${b[@]}" | cut -d' ' -f2 | median)
    printf '%-15s %12s %12s %12s %12s %10.3f\n' "$name" "$aw" "$ac" "$bw" "$bc" "$(awk -v x="$ac" -v y="$bc" 'BEGIN { print x / y }')"
  done
}

depth_in_a_second() {
  echo "== 2. go movetime 1000, default settings: the depth completed ($runs runs each)"
  load
  printf '%-15s %14s %14s %16s\n' position "median depth" "lowest depth" "median positions"
  for name in "${MIDDLEGAMES[@]}" kiwipete; do
    local fen="${FENS[$name]}" depths=() nodes=()
    for ((i = 0; i < runs; i++)); do
      local out
      out=$(cd "$scratch" && (printf 'uci\nposition fen %s\ngo movetime 1000\n' "$fen"; sleep 1.5; echo quit) |
        "$engine" --uci)
      # The depth completed, as the log notes it (a depth stopped part way
      # may be reported too, when its move is played), and the positions
      # made by the whole search.
      depths+=("$(grep -o 'depth [0-9]*$' "$scratch/log.txt" | tail -1 | cut -d' ' -f2)")
      nodes+=("$(grep '^info depth .* pv ' <<<"$out" | tail -1 | awk '{ for (i = 1; i < NF; i++) if ($i == "nodes") print $(i + 1) }')")
    done
    printf '%-15s %14s %14s %16s\n' "$name" "$(printf '%s\n' "${depths[@]}" | median)" \
      "$(printf '%s\n' "${depths[@]}" | sort -g | head -1)" "$(printf '%s\n' "${nodes[@]}" | median)"
  done
}

for section in $sections; do
  case "$section" in
    1) exact_against_full_width ;;
    2) depth_in_a_second ;;
    *) echo "bench-play: no section $section" >&2; exit 2 ;;
  esac
done
