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
#      start, timed from start-up (which includes "go") to the reply;
#   6. a table of fixed positions and depths (TABLE_DEPTHS, default "6 5";
#      7 when asked for), each run under GNU time for wall, CPU (user+sys)
#      and peak memory: think with the default two threads, with
#      --threads 1, the same with the build in BEFORE (if set), and
#      stockfish's "go perft" from the same position, the runs of one row
#      alternated (a, b, c, d, a, b, ...) so that a change of load falls on
#      all of them. Prints medians, the CPU ratio against stockfish (its
#      start-up, measured alone and printed, included, as in any run of
#      it) and one thread's CPU against two threads'. TABLE_DEPTHS="8"
#      gives the start position at depth 8 (stockfish's perft 8 takes
#      minutes of CPU per run);
#   7. instructions (valgrind's callgrind, --threads 1) of think on
#      INSN_ROWS (default "5 KIWIPETE,5 MIDDLEGAME,6 R3K2R_23"), this build
#      and BEFORE if set, and whether both wrote the same output: a count
#      that the machine's load does not change, for comparing builds on a
#      busy machine.
# Usage: tools/bench-compare.sh [BUILD_DIR] [RUNS] [SECTIONS]
#   defaults: build, 3, "1 2 3 4 5"; set UNCACHED=1 to add the depth-7
#   searches without the cache (several minutes each). For the table:
#     BEFORE=../other/build TABLE_DEPTHS="6 5" tools/bench-compare.sh build 5 6
#   and for instruction counts:
#     BEFORE=../other/build tools/bench-compare.sh build 1 7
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
# The table's positions (section 6) besides the start, Queen's Gambit,
# r4rk1 (MIDDLEGAME) and Kiwipete.
KINGS_INDIAN_23="3rqbk1/pp3r1p/3p1p2/2pRnPp1/4P3/2N3BP/PP2Q1P1/5R1K w - - 8 23"
R3K2R_23="r3k2r/2p1b1p1/1p3p2/pPnq4/P2pN2p/B2P2P1/2Q1PP1P/R4RK1 w kq - 0 23"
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

# One run under GNU time: appends "label wall cpu rss_kb" to $work/runs.txt
# (CPU: user + system).
timed() {
  local label="$1"
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/one.txt" "$@" < "${STDIN_FILE:-/dev/null}" > /dev/null 2>&1 || {
    echo "failed: $*" >&2
    return 1
  }
  local wall user sys rss
  read -r wall user sys rss < "$work/one.txt"
  echo "$label $wall $(python3 -c "print(round($user + $sys, 2))") $rss" >> "$work/runs.txt"
}

if wants 6; then
  echo "== 6. before and after, against stockfish perft $(load)"
  before_tool=""
  if [ -n "${BEFORE:-}" ]; then
    before_tool="$(cd "$BEFORE" && pwd)/murtlex-tool"
    [ -x "$before_tool" ] || { echo "missing: $before_tool" >&2; exit 1; }
  fi
  printf 'quit\n' > "$work/quit.txt"
  : > "$work/runs.txt"
  for ((r = 0; r < runs; r++)); do STDIN_FILE="$work/quit.txt" timed startup "$stockfish"; done
  python3 - "$work/runs.txt" <<'EOF'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
print(f"stockfish start-up alone: wall {statistics.median(float(r[1]) for r in rows):.3f} s, "
      f"CPU {statistics.median(float(r[2]) for r in rows):.3f} s (medians of {len(rows)}), "
      "included in every stockfish figure below")
EOF
  rows=()
  for depth in ${TABLE_DEPTHS:-6 5}; do
    case "$depth" in
    5) rows+=("5 KIWIPETE" "5 MIDDLEGAME") ;;
    8) rows+=("8 START") ;;
    *) rows+=("$depth START" "$depth QUEENS_GAMBIT" "$depth KINGS_INDIAN_23" "$depth MIDDLEGAME" "$depth R3K2R_23") ;;
    esac
  done
  echo "medians of $runs runs; CPU = user + system; CPU/sf against stockfish go perft at the same depth"
  printf '%-16s %-5s %-15s %8s %8s %8s %8s %9s\n' position depth build wall CPU RSS_MB CPU/sf 1thr/2thr
  for row in "${rows[@]}"; do
    read -r depth name <<< "$row"
    fen="${!name}"
    printf 'position fen %s\ngo perft %s\nquit\n' "$fen" "$depth" > "$work/perft.txt"
    : > "$work/runs.txt"
    for ((r = 0; r < runs; r++)); do
      timed after "$tool" think "$fen" "$depth" "$SEED"
      timed after-1thread "$tool" --threads 1 think "$fen" "$depth" "$SEED"
      if [ -n "$before_tool" ]; then
        timed before "$before_tool" think "$fen" "$depth" "$SEED"
        timed before-1thread "$before_tool" --threads 1 think "$fen" "$depth" "$SEED"
      fi
      STDIN_FILE="$work/perft.txt" timed stockfish "$stockfish"
    done
    python3 - "$work/runs.txt" "$name" "$depth" "$(cut -d' ' -f1 /proc/loadavg)" <<'EOF'
import statistics, sys
path, name, depth, load = sys.argv[1:]
runs = {}
for label, wall, cpu, rss in (l.split() for l in open(path)):
    runs.setdefault(label, []).append((float(wall), float(cpu), int(rss)))
med = {k: [statistics.median(x[i] for x in v) for i in range(3)] for k, v in runs.items()}
sf = med["stockfish"][1]
for label in ("after", "after-1thread", "before", "before-1thread", "stockfish"):
    if label not in med:
        continue
    wall, cpu, rss = med[label]
    two = med.get(label.replace("-1thread", ""))
    ratio = lambda a, b, w: f"{a / b:{w}.2f}" if b > 0 else f"{'-':>{w}}"
    threads = ratio(cpu, two[1], 9) if label.endswith("-1thread") else f"{'':>9}"
    print(f"{name:<16} {depth:<5} {label:<15} {wall:8.2f} {cpu:8.2f} {rss / 1024:8.0f} {ratio(cpu, sf, 8)} {threads}")
print(f"  (load average {load} after this row)")
EOF
  done
fi

if wants 7; then
  echo "== 7. instructions, think --threads 1 under callgrind (the load does not change them) $(load)"
  command -v valgrind > /dev/null || { echo "missing: valgrind" >&2; exit 1; }
  # Prints the instruction count of one think and leaves its output in $work/think.out.
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$1" --threads 1 think "$2" "$3" "$SEED" \
      > "$work/think.out" 2> /dev/null
    awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out"
  }
  printf '%-16s %-5s %15s %15s %7s  %s\n' position depth instructions before ratio output
  IFS=, read -r -a insn_rows <<< "${INSN_ROWS:-5 KIWIPETE,5 MIDDLEGAME,6 R3K2R_23}"
  for row in "${insn_rows[@]}"; do
    read -r depth name <<< "$row"
    fen="${!name}"
    after=$(instructions "$tool" "$fen" "$depth")
    if [ -n "${BEFORE:-}" ]; then
      cp "$work/think.out" "$work/after.out"
      before=$(instructions "$(cd "$BEFORE" && pwd)/murtlex-tool" "$fen" "$depth")
      same=$(cmp -s "$work/after.out" "$work/think.out" && echo same || echo DIFFERENT)
      printf '%-16s %-5s %15s %15s %7.3f  %s\n' "$name" "$depth" "$after" "$before" \
        "$(python3 -c "print($after / $before)")" "$same"
    else
      printf '%-16s %-5s %15s %15s %7s\n' "$name" "$depth" "$after" - -
    fi
  done
fi
