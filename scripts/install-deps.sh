#!/usr/bin/env bash
# Installs what building and testing murtlex needs. Safe to run again: it
# asks apt only for packages that are missing and runs npm only when the
# match runner's modules are not in place.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"

# Debian packages by the command or library that shows they are present.
# Build and unit tests: cmake, g++, GoogleTest. Games against other
# programs: fairymax, stockfish, xboard headless under xvfb-run (with xauth).
# Fuzzing: clang with libFuzzer. Long games and benchmarks: valgrind,
# hyperfine.
declare -A wanted=(
  [cmake]=cmake
  [g++]=g++
  [libgtest-dev]=libgtest-dev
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
  if ! dpkg-query -W -f='${Status}' "${wanted[$pkg]}" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
# Node may come from Debian or from elsewhere; only the commands matter.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The match runner's referee, chess.js, pinned by tools/match/package-lock.json.
if [ ! -f "$root/tools/match/node_modules/chess.js/package.json" ]; then
  echo "install-deps: installing the match runner's npm modules"
  (cd "$root/tools/match" && npm ci --no-audit --no-fund)
fi
