#!/usr/bin/env bash
# Cross-builds the command-line programs and their tests for another Debian
# architecture and runs the tests: arm64 and s390x (big-endian) under qemu's
# user-mode emulation, i386 (32-bit) on this x86-64 machine itself.
# Usage: scripts/run-cross-tests.sh arm64|s390x|i386
#
# Installs what it needs from Debian: the cross toolchain, qemu-user with its
# binfmt_misc registration (the tests start the programs as a shell would),
# and the target's zlib and GoogleTest, which are downloaded and unpacked into
# the build folder (dpkg -x) rather than installed: their multiarch -dev
# packages pull the target's libc6-dev, which would replace the machine's own.
# The build folder is build-cross-ARCH.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
case "$arch" in
arm64) emulator=qemu-aarch64 ;;
s390x) emulator=qemu-s390x ;;
i386) emulator="" ;;
*)
    echo "usage: $0 arm64|s390x|i386" >&2
    exit 2
    ;;
esac

source scripts/install-missing.sh

packages=(cmake make python3 dpkg-dev "crossbuild-essential-$arch")
[[ -z "$emulator" ]] || packages+=(qemu-user qemu-user-binfmt)
install_missing -- "${packages[@]}"

# The target's libraries: only downloaded, so the architecture must be known
# to apt, but nothing of it is installed.
if ! dpkg --print-foreign-architectures | grep -qx "$arch" && [[ "$arch" != "$(dpkg --print-architecture)" ]]; then
    $SUDO dpkg --add-architecture "$arch"
    apt_updated=0
fi
build="build-cross-$arch"
sysroot="$PWD/$build/sysroot"
target_packages=("zlib1g:$arch" "zlib1g-dev:$arch" "libgtest-dev:$arch")
if [[ ! -f "$sysroot/.unpacked" ]]; then
    rm -rf "$build/debs" "$sysroot"
    mkdir -p "$build/debs" "$sysroot"
    if ! (cd "$build/debs" && apt-get download -q "${target_packages[@]}"); then
        ((apt_updated)) && exit 1
        $SUDO apt-get update -q
        (cd "$build/debs" && apt-get download -q "${target_packages[@]}")
    fi
    for deb in "$build"/debs/*.deb; do
        dpkg -x "$deb" "$sysroot"
    done
    touch "$sysroot/.unpacked"
fi

# Tests start the programs (and the reference-document script starts the
# reader) directly: the kernel hands the foreign executables to qemu. Without
# systemd nobody registers qemu, so register it here when it is missing.
if [[ -n "$emulator" ]]; then
    binfmt=/proc/sys/fs/binfmt_misc
    if [[ ! -e "$binfmt/register" ]]; then
        $SUDO mount -t binfmt_misc binfmt_misc "$binfmt"
    fi
    if [[ ! -e "$binfmt/$emulator" ]]; then
        $SUDO sh -c "cat /usr/lib/binfmt.d/$emulator.conf > $binfmt/register"
    fi
fi

jobs=${TESMERA_JOBS:-$(nproc)}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESMERA_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$arch.cmake" -DTESMERA_CROSS_SYSROOT="$sysroot" \
    -DTESMERA_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"

# Under emulation the tests labelled "emulated" run: the digests, ciphers and
# key derivations, Adler-32 and the inflate engines, the codec, the writer
# with its round trips through the reader, the fuzz regressions and the
# reference documents. The reader's and the command-line library's tests of
# terminals, signals and descriptors are left to native runs (x86-64 and
# i386): there qemu itself stands between the program and the kernel (it
# prints its own line for a program a signal ends, counts in the resident
# memory and takes descriptors). Two writer tests for the same reason: the
# FIFO test watches the writer's system calls through /proc, where qemu's
# threads stand in its place, and qemu reserves the guest's address space up
# front, so no address-space limit makes one of the writer's allocations fail.
# And one writer test of a closed standard input: qemu opens the program it
# runs on the lowest free descriptor, so a closed descriptor 0 is that file.
#
# On i386 the two sweeps of address-space limits are left out: they look for
# limits between those at which the dynamically linked x86-64 programs cannot
# load and those they run under, but the static i386 programs run in less
# than 2.5 MB, and below that they die by SIGSEGV before main.
selection=()
if [[ -n "$emulator" ]]; then
    selection=(-L emulated -E '^(InputSwap\.AFifoSwappedInAfterTheCheckIsRefused|InterruptedWriter\.RunningOutOfMemoryEndsWithAMessageAndStatusFive|WriterInputs\.ClosedStandardInputIsRefused)$')
elif [[ "$arch" == i386 ]]; then
    selection=(-E '^(InterruptedWriter\.RunningOutOfMemoryEndsWithAMessageAndStatusFive|OutOfMemory\.NoAddressSpaceLimitEndsTheReaderByASignal)$')
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${selection[@]}"
