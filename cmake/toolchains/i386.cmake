# Debian's i386 cross compiler (crossbuild-essential-i386), 32-bit; an x86-64
# machine runs its programs itself.
set(TESMERA_CROSS_TRIPLE i686-linux-gnu)
set(TESMERA_CROSS_PROCESSOR i686)
set(TESMERA_CROSS_EMULATOR "")
# GCC 12 for 32-bit targets warns falsely about overlapping copies in a
# "literal" + std::string concatenation (GCC bug 105329), which -Werror turns
# into a failed build of many tests.
set(CMAKE_CXX_FLAGS_INIT -Wno-restrict)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
