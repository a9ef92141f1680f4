# Debian's arm64 cross compiler (crossbuild-essential-arm64); tests under qemu.
set(TESMERA_CROSS_TRIPLE aarch64-linux-gnu)
set(TESMERA_CROSS_PROCESSOR aarch64)
set(TESMERA_CROSS_EMULATOR qemu-aarch64 -cpu max)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
