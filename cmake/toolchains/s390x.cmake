# Debian's s390x cross compiler (crossbuild-essential-s390x), a big-endian
# target; tests under qemu.
set(TESMERA_CROSS_TRIPLE s390x-linux-gnu)
set(TESMERA_CROSS_PROCESSOR s390x)
set(TESMERA_CROSS_EMULATOR qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
