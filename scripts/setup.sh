#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: scripts/setup.sh [--bench]   (--bench adds the tools the bench scripts run)
set -euo pipefail

packages=(cmake make g++ clang-format-14 git zlib1g-dev libisal-dev libgtest-dev python3 libbenchmark-dev libssl-dev)
# The graphical front end and its tests: Qt 6 Widgets, an X server without a screen,
# a font so that text renders in the tests' screenshots, and the desktop tools that
# read what -install writes; lrelease and lupdate (and their CMake functions) for the
# front end's translations, and Qt's own translations for its standard buttons.
packages+=(qt6-base-dev xvfb xauth fonts-dejavu-core shared-mime-info desktop-file-utils)
packages+=(qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)
if [[ "${1:-}" == "--bench" ]]; then
    packages+=(openssl time pigz libdeflate-dev valgrind)
fi

source "$(dirname "$0")/install-missing.sh"
install_missing -- "${packages[@]}"
