# Shared part of the Debian cross toolchain files beside it: each sets
# TESMERA_CROSS_TRIPLE (the GNU triple of Debian's cross compiler),
# TESMERA_CROSS_PROCESSOR and TESMERA_CROSS_EMULATOR (empty where this machine
# runs the target's programs itself), then includes this file.
#
# The target's zlib and GoogleTest are Debian's own packages unpacked into
# TESMERA_CROSS_SYSROOT (scripts/run-cross-tests.sh does it with dpkg -x), not
# installed: their multiarch -dev packages would pull the target's libc6-dev
# over the machine's. Everything links statically, so the programs need no
# target libraries at run time and run under qemu without a library prefix.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TESMERA_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${TESMERA_CROSS_TRIPLE})

set(CMAKE_C_COMPILER ${TESMERA_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TESMERA_CROSS_TRIPLE}-g++)

if(NOT DEFINED TESMERA_CROSS_SYSROOT)
  set(TESMERA_CROSS_SYSROOT "$ENV{TESMERA_CROSS_SYSROOT}")
endif()
# The try_compile projects see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESMERA_CROSS_SYSROOT)

set(CMAKE_FIND_ROOT_PATH ${TESMERA_CROSS_SYSROOT} /usr/${TESMERA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(ZLIB_USE_STATIC_LIBS ON)

if(TESMERA_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESMERA_CROSS_EMULATOR})
endif()
