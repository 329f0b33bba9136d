# The Windows build's unit tests: GoogleTest needs std::mutex, which only mingw-w64's posix thread
# model has. Everything else as for the program.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
