# Cross-compiles the 32-bit Windows console program with mingw-w64; Wine runs what it builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The win32 thread model: the posix one links winpthreads, which imports GetTickCount64, and
# Windows XP's loader refuses a program that imports what it lacks. GoogleTest needs std::mutex,
# which only the posix model has: its tests build with mingw-w64-i686-posix.cmake.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows XP: the headers then hide what XP lacks. No SSE2, which a 32-bit Windows does not need: the
# x87 unit, which mingw-w64's start-up sets to 64 bits of precision, rounds the interval's division
# twice, but over every millisecond count that gives the same double as SSE2 (the WindowsX87 test).
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0501 -march=i686")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0501 -march=i686")
# Static: the .exe runs with nothing beside it. The subsystem version that the program needs, not the
# linker's default.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--major-subsystem-version,5,--minor-subsystem-version,1 -Wl,--major-os-version,5,--minor-os-version,1")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/run-wine)
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
