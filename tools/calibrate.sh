#!/usr/bin/env bash
# Calibrates the strength levels (UCI_LimitStrength, UCI_Elo): for each
# label L, refereed games (tests/referee/strength.mjs, balanced openings,
# both colours) of murtlex --uci at UCI_Elo=L
#   - from 1350 up, against stockfish limited to the same UCI_Elo (its
#     calibrated scale starts at 1350);
#   - below 1350, against murtlex itself at L+200 (a chain down from the
#     first label stockfish measures).
# Each game starts fresh engines, so each plays with a new level seed.
# Prints per label: the opponent, the games, murtlex's score, the Elo
# difference with its 95 % interval, the implied rating (the opponent's
# label plus the difference) and the load average the games saw.
#
# Usage: tools/calibrate.sh [-n GAMES] [-j PARALLEL] [--tc BASE+INC]
#                           [--overhead MS] [--build DIR] [--out DIR]
#                           [LABEL...]
#   defaults: 40 games a label, one at a time, 10+0.1, a Move Overhead of
#   100 ms for both engines (on a shared machine a limited stockfish flags
#   with its default of 10; 0 leaves both engines' defaults), build/, a
#   new directory under /tmp, labels 800 1000 1200 1350 1500 1800 2000
#   2200.
# Needs node with the referee's chess.js (cd tests/referee && npm ci) and
# /usr/games/stockfish.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
games=40
parallel=1
tc="10+0.1"
overhead=100
build="$root/build"
out=""
labels=()
# Stockfish's UCI_Elo begins here; below it the chain.
readonly STOCKFISH_LOWEST=1350
readonly CHAIN_STEP=200

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
  exit "$1"
}

while [[ $# -gt 0 ]]; do
  case "$1" in
    -n) games="${2:?-n takes a number}"; shift 2 ;;
    -j) parallel="${2:?-j takes a number}"; shift 2 ;;
    --tc) tc="${2:?--tc takes BASE+INC}"; shift 2 ;;
    --overhead) overhead="${2:?--overhead takes milliseconds}"; shift 2 ;;
    --build) build="${2:?--build takes a directory}"; shift 2 ;;
    --out) out="${2:?--out takes a directory}"; shift 2 ;;
    -h|--help) usage 0 ;;
    -*) echo "calibrate.sh: unknown option $1" >&2; usage 2 >&2 ;;
    *) labels+=("$1"); shift ;;
  esac
done
[[ ${#labels[@]} -gt 0 ]] || labels=(800 1000 1200 1350 1500 1800 2000 2200)
[[ "$overhead" =~ ^[0-9]+$ ]] || { echo "calibrate.sh: --overhead takes milliseconds, not $overhead" >&2; exit 2; }
for label in "${labels[@]}"; do
  [[ "$label" =~ ^[0-9]+$ ]] || { echo "calibrate.sh: a label is a whole number, not $label" >&2; exit 2; }
done
engine="$(realpath "$build/murtlex")"
[[ -x "$engine" ]] || { echo "calibrate.sh: no engine at $build/murtlex" >&2; exit 2; }
[[ -n "$out" ]] || out="$(mktemp -d /tmp/murtlex-calibrate.XXXXXX)"
mkdir -p "$out"

printf '%-6s %-16s %5s %7s %22s %8s %s\n' label opponent games score "Elo diff (95 %)" implied load
for label in "${labels[@]}"; do
  dir="$out/$label"
  args=(--games "$games" --tc "$tc" -j "$parallel" --engine "$engine" --out "$dir"
        --uci-option UCI_LimitStrength=true --uci-option "UCI_Elo=$label")
  if (( label >= STOCKFISH_LOWEST )); then
    reference=$label
    opponent="stockfish@$reference"
    args+=(--opponent stockfish)
  else
    reference=$((label + CHAIN_STEP))
    opponent="murtlex@$reference"
    args+=(--opponent murtlex --opponent-engine "$engine")
  fi
  args+=(--opponent-uci-option UCI_LimitStrength=true --opponent-uci-option "UCI_Elo=$reference")
  if (( overhead > 0 )); then
    args+=(--uci-option "Move Overhead=$overhead" --opponent-uci-option "Move Overhead=$overhead")
  fi
  # The referee's own summary goes to the log; the table reads its JSON.
  # Exit status 1 is a fault of murtlex's in some game: counted, not fatal.
  status=0
  node "$root/tests/referee/strength.mjs" "${args[@]}" > "$dir.log" 2>&1 || status=$?
  if [[ ! -f "$dir/summary.json" ]]; then
    echo "calibrate.sh: label $label: no summary (status $status), see $dir.log" >&2
    continue
  fi
  node -e '
    const s = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const [label, opponent, reference] = process.argv.slice(2);
    const e = s.elo;
    const r = (x) => (x === null || x === undefined ? "-" : Math.round(x).toString());
    let diff = "-", implied = "-";
    if (e && e.difference !== null) {
      diff = `${e.difference >= 0 ? "+" : ""}${r(e.difference)} (${r(e.low95)}..${r(e.high95)})`;
      implied = r(Number(reference) + e.difference);
    } else if (e) {
      const bound = e.bound95 === null ? "" : ` (${e.unbounded === "above" ? ">" : "<"} ${r(e.bound95)})`;
      diff = `${e.unbounded === "above" ? "+inf" : "-inf"}${bound}`;
    }
    const score = s.score === null ? "-" : `${(100 * s.score).toFixed(1)}%`;
    const load = s.loadAverage ? `max ${s.loadAverage.max.toFixed(1)} on ${s.loadAverage.cpus} cores` : "-";
    const faults = Object.values(s.faults?.murtlex ?? {}).reduce((a, b) => a + b, 0);
    console.log(`${label.padEnd(6)} ${opponent.padEnd(16)} ${String(s.scoredGames).padStart(5)} ${score.padStart(7)} ` +
                `${diff.padStart(22)} ${implied.padStart(8)} ${load}${faults > 0 ? `  (murtlex faults: ${faults})` : ""}`);
  ' "$dir/summary.json" "$label" "$opponent" "$reference"
done
echo "games and summaries: $out"
