#!/usr/bin/env bash
# Installs what building and testing murtlex needs. Safe to run again: it
# asks apt only for packages that are missing and runs npm only when the
# match runner's modules are not in place. As a user other than root it
# installs nothing: it names the one command that would, and fails.
#   (no option)    what `make test` needs
#   --build-only   cmake and g++ only (`make build`)
#   --windows      also the MinGW-w64 cross compiler (`make windows`)
#   --dist         also the cross compiler and groff (`make dist`)
#   --wine         also the cross compiler and wine64 (`make test-windows`)
#   --soak         also what `make soak` adds: the cross compiler and wine64,
#                  libc++ for the clang build, and polyglot (UCI into xboard)
#   --deb          also Debian's packaging tools and lintian (`make deb`), and
#                  what `make test-deb` runs the package with: xboard under
#                  xvfb-run, man, ImageMagick (a screenshot)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build_only=0
windows=0
wine=0
dist=0
soak=0
deb=0
for option in "$@"; do
  case "$option" in
    --build-only) build_only=1 ;;
    --windows) windows=1 ;;
    --dist) windows=1 dist=1 ;;
    --wine) windows=1 wine=1 ;;
    --soak) windows=1 wine=1 soak=1 ;;
    --deb) deb=1 ;;
    *) sed -n '2,15p' "$0" >&2; exit 2 ;;
  esac
done

# Debian packages by the command or library that shows they are present.
# Build and unit tests: cmake, g++, GoogleTest. Games against other
# programs: fairymax, stockfish, sjeng (the match runner's measurements),
# xboard headless under xvfb-run (with xauth).
# Fuzzing: clang with libFuzzer. Long games and benchmarks: valgrind,
# hyperfine, GNU time (CPU time and peak memory). The format check:
# clang-format. The opening book's tests read Debian's polyglot book,
# gnuchess-book.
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
  [sjeng]=sjeng
  [xboard]=xboard
  [xvfb]=xvfb
  [xauth]=xauth
  [valgrind]=valgrind
  [hyperfine]=hyperfine
  [time]=time
  [gnuchess-book]=gnuchess-book
)
# The Windows build: the cross compiler with the posix thread model
# (std::thread), and Wine to run what it builds. The clang build of the
# soak links LLVM's own C++ library.
[ "$windows" -eq 0 ] || wanted+=([g++-mingw-w64-x86-64-posix]=g++-mingw-w64-x86-64-posix)
[ "$wine" -eq 0 ] || wanted+=([wine64]=wine64)
# The release archives carry the manual page as plain text for Windows.
[ "$dist" -eq 0 ] || wanted+=([groff-base]=groff-base)
[ "$soak" -eq 0 ] || wanted+=([libc++-dev]=libc++-dev [libc++abi-dev]=libc++abi-dev [polyglot]=polyglot)
# The Debian package: built with dpkg-dev's tools, checked by lintian, and
# tried out installed: in xboard (headless under xvfb-run, with xauth), its
# manual page through man, the board caught by ImageMagick's import.
[ "$deb" -eq 0 ] || wanted+=([dpkg-dev]=dpkg-dev [lintian]=lintian [xboard]=xboard [xvfb]=xvfb [xauth]=xauth
  [man-db]=man-db [imagemagick]=imagemagick)

# Another apt run (a daily update, an unattended upgrade, someone's install)
# may hold apt's locks for minutes: wait for it rather than fail. apt-get
# waits for the dpkg lock itself (DPkg::Lock::Timeout); the lock of the
# package lists has no such setting, so the update is tried again while
# that lock is held.
LOCK_WAIT_SECONDS=600
LOCK_RETRY_SECONDS=5
apt_wait=(-o "DPkg::Lock::Timeout=$LOCK_WAIT_SECONDS")
update_lists() {
  local waited=0 output
  until output="$(LC_ALL=C apt-get "${apt_wait[@]}" update 2>&1)"; do
    if ! grep -q 'Could not get lock' <<<"$output" || [ "$waited" -ge "$LOCK_WAIT_SECONDS" ]; then
      printf '%s\n' "$output" >&2
      return 1
    fi
    [ "$waited" -gt 0 ] || echo "install-deps: another apt run holds the package lists; waiting for it (at most $LOCK_WAIT_SECONDS s)"
    sleep "$LOCK_RETRY_SECONDS"
    waited=$((waited + LOCK_RETRY_SECONDS))
  done
  printf '%s\n' "$output"
}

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
    echo "  sudo bash scripts/install-deps.sh${*:+ $*}" >&2
    exit 1
  fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  update_lists
  apt-get "${apt_wait[@]}" install -y --no-install-recommends "${missing[@]}"
fi

[ "$build_only" -eq 1 ] && exit 0

# The match runner's referee, chess.js, pinned by tests/referee/package-lock.json.
if [ ! -f "$root/tests/referee/node_modules/chess.js/package.json" ]; then
  echo "install-deps: installing the match runner's npm modules"
  (cd "$root/tests/referee" && npm ci --no-audit --no-fund)
fi
