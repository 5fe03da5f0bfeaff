#!/usr/bin/env bash
# Release archives, one for each system, into $DIST_DIR (default dist/):
#   murtlex-VERSION-linux-x86_64.tar.gz  murtlex, statically linked
#   murtlex-VERSION-windows-x86_64.zip   murtlex.exe, which needs only
#                                        Windows' own DLLs
# Each holds one folder of the same name with the engine, README.md,
# LICENSE, the documents its links name (doc/*.md, and the manual page
# doc/murtlex.6, also beside the engine as murtlex.6); the Windows one also has the page
# as plain text, murtlex.txt, since no man reads it there, and
# START-HERE.txt (doc/windows-start-here.txt with the folder's name, CR LF
# line ends) for someone who double-clicked murtlex.exe and saw only its
# banner. The Linux engine is built here, in $DIST_BUILD_DIR (default
# build-dist/); the Windows one comes from $WINDOWS_DIR (default
# build-windows/), which `make dist` builds first.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dist="${DIST_DIR:-$root/dist}"
linux_build="${DIST_BUILD_DIR:-$root/build-dist}"
windows_build="${WINDOWS_DIR:-$root/build-windows}"
version="$(sed -n 's/^#define MURTLEX_VERSION "\(.*\)"$/\1/p' "$root/io/version.h")"
[ -n "$version" ] || { echo "dist: no version in io/version.h" >&2; exit 1; }
[ -x "$windows_build/murtlex.exe" ] || { echo "dist: $windows_build/murtlex.exe is missing (make windows)" >&2; exit 1; }
command -v groff >/dev/null || { echo "dist: groff is missing (apt-get install groff-base)" >&2; exit 1; }

# 1. The Linux engine, statically linked, so that it runs on any x86-64
#    Linux whatever its C and C++ libraries (it loads nothing at run time).
cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DMURTLEX_TESTS=OFF \
  -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
cmake --build "$linux_build" -j 2 --target murtlex >/dev/null
if objdump -p "$linux_build/murtlex" | grep -q NEEDED; then
  echo "dist: $linux_build/murtlex needs shared libraries" >&2
  exit 1
fi

# 2. The folders, stripped engines; files dated by the last commit and owned
#    by no one in particular, so the same tree gives the same archives.
export TZ=UTC
stamp="$(git -C "$root" log -1 --date=format-local:'%Y-%m-%d %H:%M:%S' --format=%cd 2>/dev/null ||
  date +'%Y-%m-%d %H:%M:%S')"
rm -rf "$dist"
mkdir -p "$dist"
linux_name="murtlex-$version-linux-x86_64"
windows_name="murtlex-$version-windows-x86_64"
for name in "$linux_name" "$windows_name"; do
  mkdir -p "$dist/$name/doc"
  cp "$root/README.md" "$root/LICENSE" "$root/doc/murtlex.6" "$dist/$name/"
  cp "$root"/doc/*.md "$root/doc/murtlex.6" "$dist/$name/doc/"
done
strip -o "$dist/$linux_name/murtlex" "$linux_build/murtlex"
x86_64-w64-mingw32-strip -o "$dist/$windows_name/murtlex.exe" "$windows_build/murtlex.exe"
groff -t -man -Tascii -P-cbou "$root/doc/murtlex.6" >"$dist/$windows_name/murtlex.txt"
sed -e "s/@FOLDER@/$windows_name/g" -e 's/$/\r/' "$root/doc/windows-start-here.txt" \
  >"$dist/$windows_name/START-HERE.txt"

# 3. A tarball for Linux, a zip for Windows.
(cd "$dist" && tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="$stamp" -cf - "$linux_name" |
  gzip -9n >"$linux_name.tar.gz")
(cd "$dist" && find "$windows_name" -type f | sort >files.txt &&
  cmake -E tar cf "$windows_name.zip" --format=zip --mtime="$stamp" --files-from=files.txt && rm files.txt)
rm -rf "${dist:?}/$linux_name" "${dist:?}/$windows_name"

ls -l "$dist"
