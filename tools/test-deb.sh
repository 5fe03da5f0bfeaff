#!/usr/bin/env bash
# Installs the Debian package as a user would (apt-get install ./murtlex_*.deb,
# as root), plays with the installed engine and takes it out again:
#   1. murtlex --uci and murtlex --cecp from the PATH, each a short session
#      (uci, isready, position, go depth 3, quit; xboard, protover 2, new,
#      go, quit) with legal answers and nothing before the protocol's lines;
#   2. man -w 6 murtlex finds the manual page;
#   3. xboard under xvfb-run installs the engine from its plugin file by
#      itself (-autoInstall, as /etc/xboard/xboard.conf sets it) into a
#      fresh settings file, then, started with that file and the engine's
#      entry (-fe "murtlex --cecp"), runs murtlex --cecp and receives its
#      first move (xboard's debug file), with a screenshot of the board;
#   4. apt-get purge murtlex leaves none of the package's files behind.
# Usage: tools/test-deb.sh [PACKAGE] (default: the one `make deb` made for
# io/version.h). Keeps xboard's files and the screenshot in $TEST_DEB_DIR
# (default: a new folder under /tmp). Exit status 0 when all passed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
version="$(sed -n 's/^#define MURTLEX_VERSION "\(.*\)"$/\1/p' "$root/io/version.h")"
package="${1:-$root/murtlex_${version}_$(dpkg --print-architecture).deb}"
package="$(cd "$(dirname "$package")" && pwd)/$(basename "$package")"
export PATH="$PATH:/usr/games"
# Seconds the engine may take for a session's answer, and xboard for the
# engine's first move.
ANSWER_SECONDS=20
XBOARD_MOVE_SECONDS=40

[ "$(id -u)" -eq 0 ] || { echo "test-deb: installs a package: run it as root (sudo make test-deb)" >&2; exit 1; }
[ -f "$package" ] || { echo "test-deb: no $package (make deb)" >&2; exit 1; }
for tool in xboard xvfb-run xauth man import identify; do
  command -v "$tool" >/dev/null || {
    echo "test-deb: $tool is missing (bash scripts/install-deps.sh --build-only --deb)" >&2
    exit 1
  }
done
if dpkg-query -W -f='${Status}' murtlex 2>/dev/null | grep -q 'install ok installed'; then
  echo "test-deb: murtlex is installed already; this test installs and purges it (apt-get purge murtlex first)" >&2
  exit 1
fi

dir="${TEST_DEB_DIR:-$(mktemp -d /tmp/murtlex-test-deb-XXXXXX)}"
mkdir -p "$dir"
failed=0
fail() {
  echo "test-deb: FAIL: $*" >&2
  failed=1
}
installed=0
# Whatever happens, the package does not stay installed.
cleanup() {
  if [ "$installed" -eq 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y murtlex >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT

# --- Install.
export DEBIAN_FRONTEND=noninteractive
apt-get install -y "$package" >"$dir/apt-install.txt" 2>&1 || {
  cat "$dir/apt-install.txt" >&2
  fail "apt-get install $package"
  exit 1
}
installed=1
mapfile -t files < <(dpkg -L murtlex)
engine="$(command -v murtlex || true)"
[ "$engine" = /usr/games/murtlex ] || fail "murtlex on the PATH is '$engine', not /usr/games/murtlex"

# --- 1. Sessions. The engine runs as a coprocess in a folder of its own
# (it writes log.txt where it runs); read_until reads its lines until one
# matches, keeping them all in $lines.
session_dir="$dir/sessions"
mkdir -p "$session_dir"
read_until() {
  local pattern="$1" line
  while IFS= read -r -t "$ANSWER_SECONDS" line <&"${engine_proc[0]}"; do
    lines+=("$line")
    [[ "$line" =~ $pattern ]] && return 0
  done
  return 1
}
# Black's twenty legal replies to 1. e4, and White's twenty first moves.
replies_to_e4=" a7a6 a7a5 b7b6 b7b5 c7c6 c7c5 d7d6 d7d5 e7e6 e7e5 f7f6 f7f5 g7g6 g7g5 h7h6 h7h5 b8a6 b8c6 g8f6 g8h6 "
first_moves=" a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 b1a3 b1c3 g1f3 g1h3 "

lines=()
coproc engine_proc { cd "$session_dir" && exec murtlex --uci; }
engine_pid=$engine_proc_PID
printf 'uci\n' >&"${engine_proc[1]}"
read_until '^uciok$' || fail "--uci: no uciok: ${lines[*]}"
[[ "${lines[0]:-}" == "id name murtlex v$version" ]] || fail "--uci: the first line is '${lines[0]:-}', not 'id name murtlex v$version'"
printf 'isready\n' >&"${engine_proc[1]}"
read_until '^readyok$' || fail "--uci: no readyok"
printf 'position startpos moves e2e4\ngo depth 3\n' >&"${engine_proc[1]}"
if read_until '^bestmove '; then
  best="$(awk '{print $2}' <<<"${lines[-1]}")"
  [[ "$replies_to_e4" == *" $best "* ]] || fail "--uci: bestmove $best is no legal reply to 1. e4"
else
  fail "--uci: no bestmove: ${lines[*]}"
fi
printf 'quit\n' >&"${engine_proc[1]}"
status=0
wait "$engine_pid" || status=$?
[ "$status" -eq 0 ] || fail "--uci: exit status $status after quit"
echo "test-deb: murtlex --uci: ${lines[0]}; bestmove ${best:-none}; exit status $status"

lines=()
coproc engine_proc { cd "$session_dir" && exec murtlex --cecp; }
engine_pid=$engine_proc_PID
printf 'xboard\nprotover 2\n' >&"${engine_proc[1]}"
read_until '^feature .*done=1' || fail "--cecp: no 'feature done=1': ${lines[*]}"
[[ "${lines[0]:-}" == "feature "* ]] || fail "--cecp: the first line is '${lines[0]:-}', not a feature line"
printf 'new\ngo\n' >&"${engine_proc[1]}"
if read_until '^move '; then
  move="${lines[-1]#move }"
  [[ "$first_moves" == *" $move "* ]] || fail "--cecp: move $move is no legal first move"
else
  fail "--cecp: no move: ${lines[*]}"
fi
printf 'quit\n' >&"${engine_proc[1]}"
status=0
wait "$engine_pid" || status=$?
[ "$status" -eq 0 ] || fail "--cecp: exit status $status after quit"
echo "test-deb: murtlex --cecp: ${lines[0]:0:40}...; move ${move:-none}; exit status $status"

# --- 2. The manual page.
page="$(man -w 6 murtlex 2>&1)" || true
[ "$page" = /usr/share/man/man6/murtlex.6.gz ] || fail "man -w 6 murtlex: '$page'"
echo "test-deb: man -w 6 murtlex: $page"

# --- 3. xboard. It saves its settings on SIGTERM; a settings file of our
# own keeps the user's (xboard finds ~ through the password file, not
# $HOME) out of it. Run 1 only starts: xboard installs what the plugin
# folders hold into its engine list.
xboard_dir="$dir/xboard"
mkdir -p "$xboard_dir"
settings="$xboard_dir/xboardrc"
export HOME="$xboard_dir"
(cd "$xboard_dir" && timeout 60 xvfb-run -a bash -c '
  xboard -saveSettingsFile "$1" -soundProgram true -debugMode true -nameOfDebugFile "$2" &
  pid=$!
  sleep 4
  kill -TERM "$pid"
  wait "$pid"
  true' xboard "$settings" "$xboard_dir/debug-install.txt" >"$xboard_dir/output-install.txt" 2>&1) ||
  fail "xboard's first start ended badly (see $xboard_dir/output-install.txt)"
grep -q '^"murtlex --cecp"$' "$settings" 2>/dev/null ||
  fail "xboard did not list \"murtlex --cecp\" in its engines ($settings)"
grep -q '^"murtlex --uci" -fUCI$' "$settings" 2>/dev/null ||
  fail "xboard did not list \"murtlex --uci\" -fUCI in its engines ($settings)"
# Run 2: the listed engine plays White's first move; the screenshot shows
# the board with it.
debug="$xboard_dir/debug-play.txt"
(cd "$xboard_dir" && timeout 90 xvfb-run -a -s "-screen 0 640x520x24" bash -c '
  xboard -settingsFile "$1" -saveSettingsOnExit false -soundProgram true -fe "murtlex --cecp" \
    -mode MachineWhite -tc 1 -inc 1 -debugMode true -nameOfDebugFile "$2" &
  pid=$!
  for ((i = 0; i < $3 * 2; i++)); do
    grep -q "<first : move " "$2" 2>/dev/null && break
    sleep 0.5
  done
  sleep 1
  import -window root "$4"
  kill -TERM "$pid"
  wait "$pid"
  true' xboard "$settings" "$debug" "$XBOARD_MOVE_SECONDS" "$dir/xboard.png" >"$xboard_dir/output-play.txt" 2>&1) ||
  fail "xboard's game ended badly (see $xboard_dir/output-play.txt)"
grep -q 'StartChildProcess (dir=".*") murtlex --cecp$' "$debug" 2>/dev/null ||
  fail "xboard did not start murtlex --cecp (see $debug)"
xboard_move="$(sed -n 's/^[0-9]* <first : move \([a-h][1-8][a-h][1-8]\)$/\1/p' "$debug" 2>/dev/null | head -1)"
[[ -n "$xboard_move" && "$first_moves" == *" $xboard_move "* ]] ||
  fail "xboard received no legal first move from murtlex (see $debug)"
# A drawn board has many colours; a black screen has one.
colours="$(identify -format '%k' "$dir/xboard.png" 2>/dev/null || echo 0)"
[ "$colours" -gt 100 ] || fail "the screenshot $dir/xboard.png shows no board ($colours colours)"
echo "test-deb: xboard listed the engine, started murtlex --cecp and got move ${xboard_move:-none}; screenshot $dir/xboard.png"

# --- 4. Purge: no file of the package left, the folders it shared stay.
apt-get purge -y murtlex >"$dir/apt-purge.txt" 2>&1 || fail "apt-get purge murtlex"
installed=0
if dpkg-query -W -f='${Status}' murtlex 2>/dev/null | grep -q 'install ok installed'; then
  fail "dpkg still lists murtlex after the purge"
fi
left=()
for f in "${files[@]}"; do
  if [ -e "$f" ] && [ ! -d "$f" ]; then left+=("$f"); fi
done
for d in /usr/share/doc/murtlex; do
  if [ -e "$d" ]; then left+=("$d"); fi
done
[ "${#left[@]}" -eq 0 ] || fail "left behind by the purge: ${left[*]}"
echo "test-deb: purged; ${#files[@]} paths listed before, none of its files left"

if [ "$failed" -ne 0 ]; then
  echo "test-deb: FAILED (files in $dir)" >&2
  exit 1
fi
echo "test-deb: passed (files in $dir)"
