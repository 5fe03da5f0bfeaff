#!/usr/bin/env bash
# Time management of murtlex --cecp (or its UCI mode) over whole games:
# plays games on a clock through the match runner's python-chess client (or
# its UCI client) and sums up, per time control, the time each of murtlex's
# moves took against the budget the engine gave it, the clock left, and the
# depth reached.
#
# Usage: tools/cecp-times.sh [-g GAMES] [-o OUTDIR] [-e ENGINE] [-p OPPONENT]
#                            [-c CLIENT] TC...
#   TC           clocks as BASE+INC in seconds, e.g. 60+0 180+2 900+10
#   -g GAMES     games per time control (default 2; colours alternate)
#   -o OUTDIR    where the games, logs and the summary go (default: /tmp)
#   -e ENGINE    the murtlex binary (default: $MURTLEX_BIN or build/murtlex)
#   -p OPPONENT  fairymax (default) or stockfish
#   -c CLIENT    python-chess (default: --cecp) or uci
# Columns of the summary: moves; engine-side seconds used (median, 90th
# percentile, largest); the largest share of the move's target and of its
# hard limit; moves over the hard limit; the least clock left after a move
# as the runner measured it (pipes included); time forfeits; the depths
# reached in the middlegame (plies 20 to 60).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
games=2
outdir=""
engine="${MURTLEX_BIN:-$root/build/murtlex}"
opponent=fairymax
client=python-chess
while getopts "g:o:e:p:c:" opt; do
  case "$opt" in
    g) games="$OPTARG" ;;
    o) outdir="$OPTARG" ;;
    e) engine="$OPTARG" ;;
    p) opponent="$OPTARG" ;;
    c) client="$OPTARG" ;;
    *) sed -n '7,16p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ "$#" -gt 0 ] || { sed -n '7,16p' "$0" >&2; exit 2; }
[ -n "$outdir" ] || outdir="$(mktemp -d /tmp/murtlex-times-XXXXXX)"
mkdir -p "$outdir"

summary="$outdir/summary.txt"
printf '%-8s %5s %22s %14s %5s %9s %4s  %s\n' tc moves "used s (med/p90/max)" "max of tgt/hard" over "min clock" flag "middlegame depths" >"$summary"
for tc in "$@"; do
  dir="$outdir/$tc"
  rm -rf "$dir"
  mkdir -p "$dir"
  node "$root/tools/match/match.mjs" --client "$client" --engine "$engine" --white murtlex --black "$opponent" \
    --games "$games" --tc "$tc" --times "$dir/times.txt" --move-timeout 1200 --out "$dir" >"$dir/match.txt" 2>&1 || true
  increment="${tc#*+}"
  # The engine's own record: "time used U s of T s (at most H s), clock C s, depth D".
  cat "$dir"/game-*-white.log "$dir"/game-*-black.log 2>/dev/null | grep -h '^time used .* of ' >"$dir/engine-times.txt" || true
  flags=$(grep -c 'time forfeit' "$dir/match.txt" || true)
  # Runner's view: clock before the move less the time it took, plus nothing
  # (the increment comes after); the least of these is the closest call.
  min_clock=$(awk 'NR == 1 || $4 - $3 < m { m = $4 - $3 } END { printf "%.3f", m }' "$dir/times.txt")
  depths=$(awk '$2 >= 20 && $2 <= 60 && $5 != "-" { n[$5]++ } END { for (d in n) printf "%s:%d ", d, n[d] }' "$dir/times.txt")
  sort -t' ' -k3,3n "$dir/engine-times.txt" | awk -v tc="$tc" -v flags="$flags" -v minclock="$min_clock" -v depths="$depths" '
    { used[NR] = $3; t = $6; h = $10; sub(/\(/, "", h)
      if ($3 / t > rt) rt = $3 / t; if ($3 / h > rh) rh = $3 / h; if ($3 > h) over++ }
    END {
      n = NR; if (n == 0) { printf "%-8s no moves\n", tc; exit }
      p90 = int(n * 0.9); if (p90 < 1) p90 = 1
      printf "%-8s %5d %8.3f/%6.3f/%6.3f %6.2f/%6.2f %5d %9s %4d  %s\n", tc, n, used[int((n + 1) / 2)],
        used[p90], used[n], rt, rh, over + 0, minclock, flags, depths }' >>"$summary"
  tail -3 "$dir/match.txt" | sed "s/^/  $tc: /" >>"$summary"
done
cat "$summary"
