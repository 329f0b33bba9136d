# Cross-compiles for another Linux machine with Debian's cross compiler for CRONOMETRO_CROSS_TRIPLE
# (i686-linux-gnu: 32-bit time_t and long; aarch64-linux-gnu, arm-linux-gnueabihf, riscv64-linux-gnu;
# s390x-linux-gnu, big-endian). Linked statically, so the program runs here without the target's loader and
# libraries: i386 on this machine's own kernel, the others under qemu-user, CRONOMETRO_CROSS_EMULATOR.
# CRONOMETRO_CROSS_DYNAMIC=ON links dynamically instead, as a distribution does, for a machine whose
# loader and libraries this one has (i386: Debian's libc6:i386 and libstdc++6:i386), so that a
# library can be preloaded into the program.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${CRONOMETRO_CROSS_TRIPLE}")
set(CMAKE_C_COMPILER ${CRONOMETRO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CRONOMETRO_CROSS_TRIPLE}-g++)
if(NOT CRONOMETRO_CROSS_DYNAMIC)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()
# More flags for the target, as a distribution's build sets them: 64-bit time_t on a 32-bit machine
# (-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64, Debian's default on armhf from trixie on).
set(CMAKE_C_FLAGS_INIT "${CRONOMETRO_CROSS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${CRONOMETRO_CROSS_FLAGS}")
set(CMAKE_FIND_ROOT_PATH /usr/${CRONOMETRO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(CRONOMETRO_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CRONOMETRO_CROSS_EMULATOR})
endif()
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CRONOMETRO_CROSS_TRIPLE CRONOMETRO_CROSS_EMULATOR CRONOMETRO_CROSS_FLAGS
                                         CRONOMETRO_CROSS_DYNAMIC)
