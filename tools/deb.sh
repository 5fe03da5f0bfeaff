#!/usr/bin/env bash
# The Debian package, murtlex_VERSION_ARCH.deb (VERSION from io/version.h),
# built with Debian's own tools into $DEB_DIR (default: the top folder):
#   /usr/games/murtlex                            the engine, built with
#                                                 Debian's hardening flags
#   /usr/share/man/man6/murtlex.6.gz              the manual page
#   /usr/share/games/plugins/xboard/murtlex.eng   "murtlex --cecp", which
#   /usr/share/games/plugins/uci/murtlex.eng      xboard installs by itself,
#                                                 and "murtlex --uci"
#   /usr/share/doc/murtlex/copyright              LICENSE in Debian's format
#   /usr/share/doc/murtlex/changelog.Debian.gz
#   /usr/share/lintian/overrides/murtlex          the one tag overridden
#                                                 (see LINTIAN below)
# The package's own files are in packaging/debian/: control (the fields;
# dpkg-shlibdeps fills in Depends), changelog (its first entry must carry
# the version of io/version.h), the two plugin files, lintian's override. The engine is built
# in $DEB_BUILD_DIR (default build-deb/), the tree staged beside it. Then
# lintian checks the package; it must find nothing (see LINTIAN below).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${DEB_DIR:-$root}"
build="${DEB_BUILD_DIR:-$root/build-deb}"
packaging="$root/packaging/debian"

version="$(sed -n 's/^#define MURTLEX_VERSION "\(.*\)"$/\1/p' "$root/io/version.h")"
[ -n "$version" ] || { echo "deb: no version in io/version.h" >&2; exit 1; }
for tool in dpkg-deb dpkg-gencontrol dpkg-shlibdeps dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || {
    echo "deb: $tool is missing (sudo bash scripts/install-deps.sh --build-only --deb)" >&2
    exit 1
  }
done
changelog_version="$(dpkg-parsechangelog -l "$packaging/changelog" -SVersion)"
if [ "$changelog_version" != "$version" ]; then
  echo "deb: io/version.h says $version, packaging/debian/changelog's first entry $changelog_version:" >&2
  echo "     add an entry for $version (dch -v $version, or by hand)" >&2
  exit 1
fi
arch="$(dpkg --print-architecture)"
# Files dated by the changelog's entry, so the same sources give the same
# package.
SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$packaging/changelog" -STimestamp)"
export SOURCE_DATE_EPOCH

# 1. The engine with the flags Debian builds its packages with (hardening
#    included: stack protector, fortified functions, full RELRO, PIE), on
#    top of the project's release flags.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMURTLEX_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target murtlex >/dev/null

# 2. The tree as installed: directories 0755, files 0644, the engine 0755;
#    owned by root (dpkg-deb --root-owner-group).
stage="$build/stage"
rm -rf "$stage"
doc="$stage/usr/share/doc/murtlex"
install -d "$stage/DEBIAN" "$stage/usr/games" "$stage/usr/share/man/man6" "$doc" \
  "$stage/usr/share/games/plugins/xboard" "$stage/usr/share/games/plugins/uci"
install -m 0755 "$build/murtlex" "$stage/usr/games/murtlex"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/games/murtlex"
gzip -9n <"$root/doc/murtlex.6" >"$stage/usr/share/man/man6/murtlex.6.gz"
gzip -9n <"$packaging/changelog" >"$doc/changelog.Debian.gz"
install -m 0644 "$packaging/murtlex.xboard.eng" "$stage/usr/share/games/plugins/xboard/murtlex.eng"
install -m 0644 "$packaging/murtlex.uci.eng" "$stage/usr/share/games/plugins/uci/murtlex.eng"
install -D -m 0644 "$packaging/murtlex.lintian-overrides" "$stage/usr/share/lintian/overrides/murtlex"

# The copyright file in Debian's machine-readable format, from LICENSE: its
# copyright line, and its text (from "Permission") as the Expat license's.
holder="$(sed -n 's/^Copyright (c) //p' "$root/LICENSE")"
[ -n "$holder" ] || { echo "deb: no copyright line in LICENSE" >&2; exit 1; }
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: murtlex"
  echo
  echo "Files: *"
  echo "Copyright: $holder"
  echo "License: Expat"
  sed -n '/^Permission/,$p' "$root/LICENSE" | sed -e 's/^$/./' -e 's/^/ /'
} >"$doc/copyright"
chmod 0644 "$doc/copyright"

# 3. The control file: Depends from the libraries the engine links
#    (dpkg-shlibdeps), Installed-Size from the tree. Both tools read
#    debian/control and debian/changelog under the folder they run in.
work="$build/source"
rm -rf "$work"
mkdir -p "$work/debian"
cp "$packaging/control" "$packaging/changelog" "$work/debian/"
(
  cd "$work"
  dpkg-shlibdeps -Tdebian/substvars -e"$stage/usr/games/murtlex"
  dpkg-gencontrol -pmurtlex -Tdebian/substvars -P"$stage"
)
(cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# 4. The package.
mkdir -p "$out"
package="$out/murtlex_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null
echo "deb: $package"

# LINTIAN: Debian's package checker; any tag it shows, down to the
# informational ones, fails the build. One tag is overridden, in the
# package itself (packaging/debian/murtlex.lintian-overrides, installed
# where lintian reads it): wrong-name-for-changelog-of-native-package. A
# version without a Debian revision (0.42b) makes lintian take the package
# for a native one, whose changelog would be changelog.gz; the package's
# changelog keeps Debian's name, changelog.Debian.gz, as the package
# describes Debian's packaging of the engine, not the engine's history.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning,info "$package"
else
  echo "deb: lintian is missing, the package is not checked (sudo bash scripts/install-deps.sh --build-only --deb)" >&2
  exit 1
fi
