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
# Columns of the summary: moves; the time each move used as a share of the
# move's target (median, 90th percentile, largest); the same in seconds;
# moves over the hard limit; the clock left after a move as the runner
# measured it, pipes included (median, least); time forfeits; the depths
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
    *) sed -n '8,15p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ "$#" -gt 0 ] || { sed -n '8,15p' "$0" >&2; exit 2; }
[ -n "$outdir" ] || outdir="$(mktemp -d /tmp/murtlex-times-XXXXXX)"
mkdir -p "$outdir"

summary="$outdir/summary.txt"
printf '%-8s %5s %20s %22s %5s %16s %4s  %s\n' tc moves "used/target med/p90/max" "used s (med/p90/max)" over "clock left med/min" flag "middlegame depths" >"$summary"
for tc in "$@"; do
  dir="$outdir/$tc"
  rm -rf "$dir"
  mkdir -p "$dir"
  node "$root/tests/referee/match.mjs" --client "$client" --engine "$engine" --white murtlex --black "$opponent" \
    --games "$games" --tc "$tc" --times "$dir/times.txt" --move-timeout 1200 --out "$dir" >"$dir/match.txt" 2>&1 || true
  increment="${tc#*+}"
  # The engine's own record: "time used U s of T s (at most H s), clock C s,
  # depth D, next depth P s" (P: the predicted time of the depth not started).
  cat "$dir"/game-*-white.log "$dir"/game-*-black.log 2>/dev/null | grep -h '^time used .* of ' >"$dir/engine-times.txt" || true
  flags=$(grep -c 'time forfeit' "$dir/match.txt" || true)
  # Runner's view: the clock before the move less the time it took (the
  # increment comes after).
  clock_left=$(awk '{ print $4 - $3 }' "$dir/times.txt" | sort -n | awk '{ c[NR] = $1 }
    END { if (NR == 0) { print "-"; exit } printf "%.2f/%.2f", c[int((NR + 1) / 2)], c[1] }')
  depths=$(awk '$2 >= 20 && $2 <= 60 && $5 != "-" { n[$5]++ } END { for (d in n) printf "%s:%d ", d, n[d] }' "$dir/times.txt")
  awk '{ t = $6; h = $10; print $3, (t > 0 ? $3 / t : 0), ($3 > h) }' "$dir/engine-times.txt" | awk -v tc="$tc" -v flags="$flags" \
    -v clock="$clock_left" -v depths="$depths" '
    function sorted(a, n,    i, j, x) { for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x } }
    { n++; used[n] = $1; share[n] = $2; over += $3 }
    END {
      if (n == 0) { printf "%-8s no moves\n", tc; exit }
      sorted(used, n); sorted(share, n)
      p90 = int(n * 0.9); if (p90 < 1) p90 = 1; mid = int((n + 1) / 2)
      printf "%-8s %5d %6.2f/%6.2f/%6.2f %7.3f/%6.3f/%6.3f %5d %16s %4d  %s\n", tc, n, share[mid], share[p90], share[n],
        used[mid], used[p90], used[n], over + 0, clock, flags, depths }' >>"$summary"
  tail -3 "$dir/match.txt" | sed "s/^/  $tc: /" >>"$summary"
done
cat "$summary"
