#!/usr/bin/env bash
# Builds the Debian packages (tesmera-tools, tesmera-reader and their debug
# symbols) from this tree and checks them with lintian (an error or a warning
# fails the run). Run as root on Debian 12
# (or with sudo at hand): installs the packaging tools and everything
# debian/control names as Build-Depends first.
#
#   scripts/build-packages.sh [output folder]      (default: out/packages)
#
# The build runs in a copy of the tree's files (git ls-files, or the whole tree
# without build folders when it is not a git checkout) under the output folder,
# so the tree itself stays clean. DEB_BUILD_OPTIONS=nocheck skips the tests;
# JOBS=<n> limits the parallel jobs (default: the CPUs available).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-out/packages}
mkdir -p "$out"
out=$(cd "$out" && pwd)

source scripts/install-missing.sh
install_missing --no-install-recommends -- \
    build-essential debhelper devscripts equivs fakeroot lintian

# Build-Depends not yet satisfied: a metapackage made by mk-build-deps pulls them in.
if ! dpkg-checkbuilddeps debian/control 2>/dev/null; then
    deps=$(mktemp -d)
    cp debian/control "$deps/"
    (cd "$deps" && $SUDO mk-build-deps --install --remove \
        --tool 'apt-get -y -q --no-install-recommends' control)
    rm -rf "$deps"
fi

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
source=$(dpkg-parsechangelog -l debian/changelog -S Source)
work="$out/build"
tree="$work/$source-$version"
rm -rf "$work"
mkdir -p "$tree"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # The tracked files and new ones not ignored, as they are in the work tree
    # (a file deleted there but still in the index is left out).
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do
            [[ -e $f || -L $f ]] && printf '%s\0' "$f"
        done | xargs -0 cp --parents -a -t "$tree" --)
else
    tar -C "$root" --exclude='./build*' --exclude=./out --exclude=./.git -cf - . | tar -C "$tree" -xf -
fi

# Every file at the changelog's time, so that the source package does not change
# with when the tree was checked out.
epoch=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
find "$tree" -exec touch --no-dereference --date="@$epoch" {} +

# The source package (.dsc, .tar.xz) and the binary packages, unsigned.
(cd "$tree" && dpkg-buildpackage -us -uc -j"${JOBS:-$(nproc)}")

rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo "$out"/*.dsc "$out"/*.tar.xz
arch=$(dpkg --print-architecture)
changes="${source}_${version}_${arch}.changes"
dcmd mv "$work/$changes" "$out/"
rm -rf "$work"

echo
echo "Packages in $out:"
ls -l "$out"
echo
echo "lintian:"
lintian --info --display-info --fail-on error,warning "$out/$changes"
