#!/usr/bin/env bash
# Installs what building and testing murtlex needs. Safe to run again: it
# asks apt only for packages that are missing and runs npm only when the
# match runner's modules are not in place. Run by `make test` (everything)
# and `make build` (with --build-only: cmake and g++). As a user other than
# root it installs nothing: it names the one command that would, and fails.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build_only=0
[ "${1:-}" = "--build-only" ] && build_only=1

# Debian packages by the command or library that shows they are present.
# Build and unit tests: cmake, g++, GoogleTest. Games against other
# programs: fairymax, stockfish, xboard headless under xvfb-run (with xauth).
# Fuzzing: clang with libFuzzer. Long games and benchmarks: valgrind,
# hyperfine. The format check: clang-format.
declare -A wanted=(
  [cmake]=cmake
  [g++]=g++
)
[ "$build_only" -eq 1 ] || wanted+=(
  [libgtest-dev]=libgtest-dev
  [clang-format]=clang-format
  [clang]=clang
  [fairymax]=fairymax
  [stockfish]=stockfish
  [xboard]=xboard
  [xvfb]=xvfb
  [xauth]=xauth
  [valgrind]=valgrind
  [hyperfine]=hyperfine
)

missing=()
for pkg in "${!wanted[@]}"; do
  # The build tools count when their commands run, wherever they came from.
  case "$pkg" in cmake | g++) command -v "$pkg" >/dev/null 2>&1 && continue ;; esac
  if ! dpkg-query -W -f='${Status}' "${wanted[$pkg]}" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
# Node may come from Debian or from elsewhere; only the commands matter.
if [ "$build_only" -eq 0 ]; then
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
  command -v npm >/dev/null 2>&1 || missing+=(npm)
fi

if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing ${missing[*]}; install them with:" >&2
    echo "  sudo bash scripts/install-deps.sh${1:+ $1}" >&2
    exit 1
  fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

[ "$build_only" -eq 1 ] && exit 0

# The match runner's referee, chess.js, pinned by tools/match/package-lock.json.
if [ ! -f "$root/tools/match/node_modules/chess.js/package.json" ]; then
  echo "install-deps: installing the match runner's npm modules"
  (cd "$root/tools/match" && npm ci --no-audit --no-fund)
fi
