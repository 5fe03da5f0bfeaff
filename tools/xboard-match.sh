#!/usr/bin/env bash
# Plays a short match of murtlex against fairymax in xboard, the real GUI,
# headless under xvfb-run, and fails on anything a user would call broken:
# an illegal move, a false claim, a time forfeit, a crash or a hang.
#
# Usage: tools/xboard-match.sh [-n GAMES] [-o OUTDIR] [-e ENGINE] [-c | -u]
#                             [-f FEN] [-t MINUTES] [-i SECONDS] [-m MOVES]
#   -n GAMES   games to play, colours alternating (default 2)
#   -o OUTDIR  where games.pgn, xboard-debug.log and the engine's log.txt of
#              every game are kept (default: a new directory under /tmp)
#   -e ENGINE  the murtlex binary (default: $MURTLEX_BIN or build/murtlex)
#   -c         run murtlex --cecp (no depth is set: the clock decides)
#   -u         run murtlex in UCI mode behind polyglot, the UCI-to-xboard
#              adapter, as the bare executable (its first line "uci"
#              switches it); no depth is set
#   -f FEN     every game starts from this position (xboard -lpf)
#   -t MINUTES base time (xboard -tc; default 1)
#   -i SECONDS increment per move (xboard -inc; default 3)
#   -m MOVES   moves per time control (xboard -mps; default: the whole game)
# Exit status 0 when every game ended by mate, stalemate or a draw rule.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
games=2
outdir=""
engine="${MURTLEX_BIN:-$root/build/murtlex}"
fairymax=/usr/games/fairymax
xboard=/usr/games/xboard
# One minute plus three seconds a move: the increment covers the two seconds
# the engine waits before answering a move.
base_minutes=1
increment_seconds=3
# Depth sent with "sd" to both engines; murtlex's own depth then follows
# the clock through "time".
search_depth=3
# Seconds a game may take before the match counts as hung.
seconds_per_game=900

cecp=0
uci=0
polyglot=/usr/games/polyglot
fen=""
moves_per_control=""
while getopts "n:o:e:cuf:t:i:m:" opt; do
  case "$opt" in
    n) games="$OPTARG" ;;
    o) outdir="$OPTARG" ;;
    e) engine="$OPTARG" ;;
    c) cecp=1 ;;
    f) fen="$OPTARG" ;;
    t) base_minutes="$OPTARG" ;;
    i) increment_seconds="$OPTARG" ;;
    m) moves_per_control="$OPTARG" ;;
    u) uci=1 ;;
    *) sed -n '6,20p' "$0" >&2; exit 2 ;;
  esac
done

tools=("$engine" "$fairymax" "$xboard" "$(command -v xvfb-run || true)")
if [ "$uci" -eq 1 ]; then tools+=("$polyglot"); fi
for tool in "${tools[@]}"; do
  if [ -z "$tool" ] || [ ! -x "$tool" ]; then
    echo "xboard-match: missing ${tool:-xvfb-run} (scripts/install-deps.sh installs the tools)" >&2
    exit 2
  fi
done
engine="$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")"

if [ -z "$outdir" ]; then
  outdir="$(mktemp -d /tmp/murtlex-xboard-XXXXXX)"
fi
mkdir -p "$outdir"
outdir="$(cd "$outdir" && pwd)"
pgn="$outdir/games.pgn"
debug="$outdir/xboard-debug.log"
rm -f "$pgn" "$debug"

# The engine asks for a fresh process every game (reuse=0) and writes
# log.txt where it runs: start each process in a directory of its own so
# every game's log is kept.
wrapper="$outdir/murtlex-in-own-dir.sh"
engine_option=""
if [ "$cecp" -eq 1 ]; then engine_option="--cecp"; fi
cat > "$wrapper" <<EOF
#!/usr/bin/env bash
dir="\$(mktemp -d "$outdir/run-XXXXXX")"
cd "\$dir" && exec "$engine" $engine_option 2>"\$dir/stderr.txt"
EOF
chmod +x "$wrapper"
# In UCI mode polyglot speaks xboard to xboard and UCI to the engine.
first_engine="$wrapper"
if [ "$uci" -eq 1 ]; then
  cat > "$outdir/polyglot.ini" <<EOF
[PolyGlot]
EngineCommand = $wrapper
EngineDir = $outdir
Log = true
LogFile = $outdir/polyglot.log
Resign = false
[Engine]
Hash = 32
EOF
  first_engine="$polyglot $outdir/polyglot.ini"
fi

# Options that differ between runs: the time control, a start position, and
# a fixed depth only for the default protocol (--cecp follows the clock).
extra=(-tc "$base_minutes")
if [ -n "$moves_per_control" ]; then
  extra+=(-mps "$moves_per_control")
else
  extra+=(-inc "$increment_seconds")
fi
if [ "$cecp" -eq 0 ] && [ "$uci" -eq 0 ]; then
  extra+=(-depth "$search_depth")
fi
if [ -n "$fen" ]; then
  echo "$fen" > "$outdir/start.fen"
  extra+=(-lpf "$outdir/start.fen")
fi

# xboard keeps its settings under HOME; give it a throwaway one.
export HOME="$outdir/home"
mkdir -p "$HOME"

status=0
timeout "$((games * seconds_per_game))" xvfb-run -a "$xboard" \
  -fcp "$first_engine" -fd "$outdir" \
  -scp "$fairymax" -sd "$outdir" \
  -matchGames "$games" "${extra[@]}" \
  -testLegality true -testClaims true -checkMates true -autoCallFlag true \
  -ruleMoves 50 -repeatsToDraw 3 -materialDraws true -trivialDraws false \
  -ponderNextMove false -noGUI -popupExitMessage false -saveSettingsOnExit false \
  -settingsFile "$HOME/xboardrc" -soundProgram true \
  -saveGameFile "$pgn" -debugMode true -nameOfDebugFile "$debug" \
  >"$outdir/xboard-output.txt" 2>&1 || status=$?

fail() {
  echo "xboard-match: FAIL: $*" >&2
  failed=1
}
failed=0

if [ "$status" -eq 124 ]; then
  fail "hang: the match did not finish within $((games * seconds_per_game)) s"
elif [ "$status" -ne 0 ]; then
  fail "xboard exited with status $status"
fi

played=0
if [ -f "$pgn" ]; then
  played=$(grep -c '^\[Result ' "$pgn" || true)
fi
[ "$played" -eq "$games" ] || fail "$played of $games games were saved"

# The comment before each game's result says how it ended. Only mate,
# stalemate and the draw rules are acceptable; time forfeits, illegal moves,
# false claims, crashes and aborts are not.
if [ -f "$pgn" ]; then
  endings="$(grep -o -E '\{[^{}]*\} *(1-0|0-1|1/2-1/2|\*) *$' "$pgn" | sed -E 's/ *(1-0|0-1|1\/2-1\/2|\*) *$//' || true)"
  while IFS= read -r ending; do
    [ -n "$ending" ] || continue
    if echo "$ending" | grep -q -i -E 'time|illegal|false|crash|exit|abort|forfeit|disconnect|resign|error'; then
      fail "game ended by $ending"
    elif ! echo "$ending" | grep -q -i -E 'mate|stalemate|repetition|50.move|material'; then
      fail "game ended in an unexpected way: $ending"
    fi
  done <<< "$endings"
  [ "$(echo "$endings" | grep -c .)" -eq "$played" ] || fail "a game has no termination comment"
  if grep -q -E '^\[Result "\*"\]' "$pgn"; then fail "a game has no result"; fi
fi

# xboard's own record of each game end, which also covers games too short
# to be saved.
if [ -f "$debug" ]; then
  while IFS= read -r ending; do
    if echo "$ending" | grep -q -i -E 'time|illegal|invalid|false|crash|exit|abort|forfeit|disconnect|resign|error'; then
      fail "xboard ended a game: $ending"
    fi
  done < <(grep -o -E '^GameEnds\([0-9]+, [^(][^,]*' "$debug" | sed -E 's/^GameEnds\([0-9]+, //' | sort -u)
fi

# The engine refusing a move the GUI found legal means the boards drifted.
if [ -f "$debug" ] && grep -q -E '<first *: *Illegal move' "$debug"; then
  fail "murtlex refused a move: $(grep -m1 -E '<first *: *Illegal move' "$debug")"
fi
if grep -l -E 'AddressSanitizer|runtime error|Assertion' "$outdir"/run-*/stderr.txt >/dev/null 2>&1; then
  fail "sanitizer or assertion report in $(grep -l -E 'AddressSanitizer|runtime error|Assertion' "$outdir"/run-*/stderr.txt | head -1)"
fi

echo "xboard-match: $played games in $pgn (debug log $debug)"
if [ -f "$pgn" ]; then
  grep -o -E '\{[^{}]*\} *(1-0|0-1|1/2-1/2|\*) *$' "$pgn" | sed 's/^/  /' || true
fi
if [ "$failed" -ne 0 ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
