#!/usr/bin/env bash
# The Windows executables under Wine (headless, in a Wine prefix of their
# own inside the Windows build directory), checked against the Linux build:
#   1. they link no DLL but Windows' own;
#   2. perft counts and the bench signatures equal the Linux tool's;
#   3. the default mode: a scripted session sent with CR LF gives the same
#      output and log as on Linux; quit and the end of input end the run at
#      once; a refereed game against fairymax;
#   4. --cecp: setboard, "?" during a search, analysis, ping, quit during a
#      search; games as python-chess drives the engine (takebacks, analysis);
#      UCI (a first line "uci"): isready and stop during a search; games as
#      python-chess's UCI client drives it (takebacks, analysis, pondering);
#   5. the console: a scripted session gives the same output as on Linux,
#      and the computer's move; a self-play game;
#   6. the log: written in an ordinary folder; a directory named log.txt, a
#      read-only log.txt and a read-only folder leave the run going without
#      a log (as an unprivileged user: root writes anywhere, in Wine too).
#
# Usage: tools/wine-test.sh [-q] [-o OUTDIR]
#   -q         the quick part: 1, 2 without the depth 5 bench, 3 and 4
#              without games
#   -o OUTDIR  where transcripts go (default: a new directory under /tmp)
# Needs $BUILD_DIR (Linux, default build/) and $WINDOWS_DIR (default
# build-windows/) built, as `make test-windows` does. Exit status 0 when
# everything held.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
quick=0
outdir=""
while getopts "qo:" opt; do
  case "$opt" in
    q) quick=1 ;;
    o) outdir="$OPTARG" ;;
    *) sed -n '17,20p' "$0" >&2; exit 2 ;;
  esac
done
[ -n "$outdir" ] || outdir="$(mktemp -d /tmp/murtlex-wine-XXXXXX)"
mkdir -p "$outdir"
outdir="$(cd "$outdir" && pwd)"

build="$(cd "${BUILD_DIR:-$root/build}" && pwd)"
windows="$(cd "${WINDOWS_DIR:-$root/build-windows}" && pwd)"
linux_engine="$build/murtlex"
linux_tool="$build/murtlex-tool"
engine="$windows/murtlex.exe"
tool="$windows/murtlex-tool.exe"
session=(node "$root/tests/referee/session.mjs")
for f in "$linux_engine" "$linux_tool" "$engine" "$tool"; do
  [ -x "$f" ] || { echo "wine-test: $f is missing (make test-windows builds it)" >&2; exit 1; }
done

# Debian's wine64 keeps its loader out of PATH.
wine="$(command -v wine64 || true)"
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver="$(command -v wineserver || true)"
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || { echo "wine-test: wine64 is missing (scripts/install-deps.sh --wine)" >&2; exit 1; }

# Headless and quiet: no display, no debug channels, no offer to install
# Mono or Gecko into the prefix.
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$windows/wineprefix"

started=$SECONDS
# 1. The prefix, made once (it takes a while); a server that stays while
#    the tests run, so that each start is quick. Ended with the script.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-test: making the Wine prefix $WINEPREFIX"
  "$wine" wineboot --init >"$outdir/wineboot.txt" 2>&1 || true
  # The registry is written when the server ends.
  "$wineserver" -w
fi
"$wineserver" -p || true
trap '"$wineserver" -k 2>/dev/null || true' EXIT
echo "wine-test: prefix ready after $((SECONDS - started)) s; output in $outdir"

# A command that runs the Windows engine, for the match runner.
wrapper="$outdir/murtlex-wine"
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine" "$engine" >"$wrapper"
chmod +x "$wrapper"

failures=0
passes=0
check() {
  local name="$1"
  shift
  local t=$SECONDS
  if "$@"; then
    passes=$((passes + 1))
    echo "wine-test: ok   $name ($((SECONDS - t)) s)"
  else
    failures=$((failures + 1))
    echo "wine-test: FAIL $name ($((SECONDS - t)) s)"
  fi
}

# Text without the CRs that Windows' text mode puts before each LF.
unix_text() { tr -d '\r'; }

only_system_dlls() {
  local exe dll
  for exe in "$engine" "$tool"; do
    while read -r dll; do
      case "${dll^^}" in
        KERNEL32.DLL | MSVCRT.DLL | ADVAPI32.DLL) ;;
        *) echo "  $(basename "$exe") needs $dll"; return 1 ;;
      esac
    done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^.*DLL Name: //p')
  done
}

# The last line of the same command from both tools: both match the
# pattern, and they agree up to the time a bench line ends with.
same_as_linux() {
  local pattern="$1"
  shift
  local mine theirs
  mine="$(nice "$wine" "$tool" "$@" | unix_text | tail -1)"
  theirs="$(nice "$linux_tool" "$@" | tail -1)"
  echo "  Windows \"$mine\", Linux \"$theirs\""
  [ "${mine% total *}" = "${theirs% total *}" ] && [[ "$mine" =~ $pattern ]] && [[ "$theirs" =~ $pattern ]]
}

# One input, sent with CR LF to the Windows engine and with LF to the Linux
# one, in directories of their own: the same output and the same log.
same_session() {
  local name="$1" input="$2"
  shift 2
  local dir="$outdir/$name"
  mkdir -p "$dir/windows" "$dir/linux"
  (cd "$dir/windows" && printf '%s' "$input" | sed 's/$/\r/' | "$wine" "$engine" "$@" >out.txt) || true
  (cd "$dir/linux" && printf '%s' "$input" | "$linux_engine" "$@" >out.txt) || true
  unix_text <"$dir/windows/out.txt" >"$dir/windows/out-lf.txt"
  unix_text <"$dir/windows/log.txt" >"$dir/windows/log-lf.txt"
  diff "$dir/linux/out.txt" "$dir/windows/out-lf.txt" >"$dir/out.diff" &&
    diff "$dir/linux/log.txt" "$dir/windows/log-lf.txt" >"$dir/log.diff" &&
    [ -s "$dir/linux/log.txt" ]
}

# A scripted session (tests/referee/session.mjs, its steps on standard
# input) with the Windows engine: scripted NAME [SESSION OPTION...] [-- ENGINE ARG...]
scripted() {
  local name="$1"
  shift
  local options=()
  while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  [ "$#" -eq 0 ] || shift
  cat >"$outdir/$name.script"
  nice "${session[@]}" "${options[@]}" "$outdir/$name.script" -- "$wine" "$engine" "$@" >"$outdir/$name.txt" 2>&1 ||
    { tail -5 "$outdir/$name.txt" | sed 's/^/  /'; return 1; }
}

games() {
  local name="$1"
  shift
  node "$root/tests/referee/match.mjs" --engine "$wrapper" --out "$outdir/$name" "$@" >"$outdir/$name.txt" 2>&1 ||
    { tail -5 "$outdir/$name.txt" | sed 's/^/  /'; return 1; }
  sed -n '/^terminations/,$p' "$outdir/$name.txt" | sed 's/^/  /'
}

# --- 1, 2: the executables and their counts.
check "murtlex.exe and murtlex-tool.exe need only Windows' own DLLs" only_system_dlls
start_fen='rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'
# The unit tests' perft table (tests/unit/movegen/perft_test.cpp): promotions count
# a queen only.
perft_cases=(
  "$start_fen|4|197281"
  "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1|3|97862"
  "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1|4|43238"
  "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10|3|89890"
  "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1|3|8087"
  "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1|3|3253"
)
[ "$quick" -eq 1 ] || perft_cases+=("$start_fen|5|4865609")
for c in "${perft_cases[@]}"; do
  IFS='|' read -r fen depth count <<<"$c"
  check "perft $depth of $fen: $count" same_as_linux "^$count\$" perft "$fen" "$depth"
done
check "bench 3 signature 362118" same_as_linux "^signature 362118 " bench 3
[ "$quick" -eq 1 ] || check "bench 5 signature 626615654" same_as_linux "^signature 626615654 " bench 5

# --- 3: the default mode.
check "default mode: a session sent with CR LF answers and logs as on Linux" same_session default-same \
  $'xboard\nprotover 2\nnew\nforce\ne2e4\ne7e5\nusermove g1f3\nsd 2\nwhite\nusermove b8c6\nfoo\nquit\n'
check "default mode: a move after the two-second pause, quit at once" scripted default-move --crlf <<'EOF'
> xboard
> protover 2
< 20 ^feature done=1$
> new
> sd 3
> e2e4
! 1.5 ^move
< 20 ^move [a-h][1-8][a-h][1-8]
> quit
exit 5 0
EOF
check "default mode: the end of input ends the run (status 1)" scripted default-end --crlf <<'EOF'
< 30 ^type 'quit' to exit$
> xboard
> new
close
exit 5 1
EOF

# --- 4: --cecp.
check "--cecp: setboard, a move, '?' in a deep search, ping, analysis, quit" scripted cecp-session --crlf -- --cecp <<'EOF'
> xboard
> protover 2
< 20 ^feature .*setboard=1
< 20 ^feature done=1$
> new
> setboard 4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1
> sd 3
> go
< 20 ^move d1d5$
> setboard r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5
> sd 12
> go
sleep 2
> ?
< 5 ^move [a-h][1-8][a-h][1-8]
> ping 7
< 5 ^pong 7$
> post
> analyze
< 20 ^[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ [a-h][1-8]
> .
< 5 ^stat01: 
> exit
> ping 8
< 5 ^pong 8$
> quit
exit 5 0
EOF
check "--cecp: quit during a search ends the run at once" scripted cecp-quit -- --cecp <<'EOF'
> xboard
> protover 2
< 20 ^feature done=1$
> new
> sd 12
> go
sleep 2
> quit
exit 5 0
EOF
check "--cecp: the end of input ends the run (status 1)" scripted cecp-end -- --cecp <<'EOF'
> xboard
> new
> ping 1
< 20 ^pong 1$
close
exit 5 1
EOF

# --- 4b: UCI, chosen by the first line (readFirstLine on Windows' input).
check "UCI: options, isready, a search to a depth, isready and stop in an infinite one, quit" \
  scripted uci-session --crlf <<'EOF'
> uci
< 20 ^id name murtlex
< 20 ^uciok$
> isready
< 10 ^readyok$
> ucinewgame
> position startpos moves e2e4
> go depth 3
< 20 ^info depth 3 .* pv [a-h][1-8][a-h][1-8]
< 20 ^bestmove [a-h][1-8][a-h][1-8]
> position fen r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5
> go infinite
sleep 2
> isready
< 5 ^readyok$
! 0.5 ^bestmove
> stop
< 5 ^bestmove [a-h][1-8][a-h][1-8]
> quit
exit 5 0
EOF

check "UCI: the end of input during a search ends the run (status 1)" scripted uci-end -- --uci <<'EOF'
> uci
< 20 ^uciok$
> position startpos
> go infinite
sleep 2
close
< 5 ^bestmove
exit 5 1
EOF

# --- 5: the console.
check "console: a session gives the same output as on Linux" same_session console-same \
  $'d 2\nm e2e4\nm e7e5\np\nm e1e3\nr\nm d2d4\nq\n' -i
check "console: the computer's move and the board" scripted console-move --crlf -- -i <<'EOF'
< 20 ^Max Tree Depth set to: 4$
> d 2
< 20 Max Tree Depth set to: 2$
> m e2e4
> c
< 20 move: 1$
< 20 ^8 \|
< 20 ^1 \|
> q
exit 5 1
EOF

selfplay_game() {
  local dir="$outdir/selfplay"
  mkdir -p "$dir"
  (cd "$dir" && nice "$wine" "$engine" -a -d 2 </dev/null | unix_text >out.txt) || true
  grep -E '^(1-0|0-1|1/2-1/2) \{' "$dir/out.txt" | sed 's/^/  /'
  [ "$(grep -c -E '^(1-0|0-1|1/2-1/2) \{' "$dir/out.txt")" -eq 1 ] && grep -q '^move ' "$dir/out.txt"
}
check "self-play: a game to its result" selfplay_game

# --- 6: the log file where it cannot be one. Each run must go on and
#     answer as usual, and leave what stands there as it was.
unprivileged=()
log_prefix=""
log_root="$outdir"
if [ "$(id -u)" -eq 0 ]; then
  # Its own prefix (Wine wants one owned by the user that runs it) and a
  # copy of the engine, where it can reach them whatever the permissions
  # of the build directory and of the folders above OUTDIR (a soak's
  # output folder is private).
  log_root="$(mktemp -d /tmp/murtlex-wine-log-XXXXXX)"
  chmod 755 "$log_root"
  echo "wine-test: the log cases run in $log_root"
  log_prefix="$log_root/wineprefix-nobody"
  mkdir -p "$log_prefix"
  chown nobody:nogroup "$log_prefix"
  unprivileged=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$log_prefix" WINEPREFIX="$log_prefix/prefix")
fi
log_case() {
  local name="$1" setup="$2" verify="$3"
  local dir="$log_root/log-$name"
  rm -rf "$dir"
  mkdir -p "$dir/run"
  cp "$engine" "$dir/murtlex.exe"
  [ "${#unprivileged[@]}" -eq 0 ] || chown -R nobody:nogroup "$dir"
  (cd "$dir/run" && eval "$setup")
  chmod 755 "$dir"
  (cd "$dir/run" && printf 'xboard\r\nprotover 2\r\nnew\r\nquit\r\n' |
    "${unprivileged[@]}" "$wine" ../murtlex.exe >../out.txt 2>../err.txt) || return 1
  grep -q '^feature done=1' "$dir/out.txt" && (cd "$dir/run" && eval "$verify")
}
if [ "${#unprivileged[@]}" -gt 0 ] && [ ! -f "$log_prefix/prefix/system.reg" ]; then
  echo "wine-test: making the unprivileged user's Wine prefix"
  (cd / && "${unprivileged[@]}" "$wine" wineboot --init >"$outdir/wineboot-nobody.txt" 2>&1) || true
  "${unprivileged[@]}" "$wineserver" -w || true
fi
check "log: an ordinary folder gets the log" log_case ordinary \
  ':' 'grep -q "^--> protover 2" log.txt'
check "log: a directory named log.txt stays as it was" log_case dir \
  'mkdir log.txt && touch log.txt/kept' '[ -d log.txt ] && [ -f log.txt/kept ]'
check "log: a read-only log.txt is not written" log_case readonly-file \
  'echo earlier >log.txt && chmod 444 log.txt' '[ "$(cat log.txt)" = earlier ]'
check "log: a read-only folder gets no log" log_case readonly-folder \
  'chmod 555 .' '[ ! -e log.txt ]'
[ -z "$log_prefix" ] || "${unprivileged[@]}" "$wineserver" -k 2>/dev/null || true

# --- Games, refereed by chess.js.
if [ "$quick" -eq 0 ]; then
  check "default mode: 2 refereed games against fairymax" \
    games vs-fairymax --white murtlex --black fairymax --games 2 --depth 3
  check "--cecp: 2 python-chess games against fairymax (takebacks, analysis)" \
    games cecp-vs-fairymax --white murtlex --black fairymax --games 2 --depth 3 \
    --client python-chess --takebacks 3 --analyse 2
  check "UCI: 2 python-chess games against fairymax (takebacks, analysis, pondering)" \
    games uci-vs-fairymax --white murtlex --black fairymax --games 2 --depth 3 \
    --client uci --takebacks 3 --analyse 2 --ponder
fi

echo "wine-test: done in $((SECONDS - started)) s"
echo "wine-test: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
