# Cross-compiles with zig, which carries the C libraries and headers of macOS, musl and glibc and its
# own libc++: the portability suite's targets. CRONOMETRO_ZIG is the zig binary, CRONOMETRO_ZIG_TARGET
# the target triple (x86_64-macos, aarch64-macos, x86_64-linux-musl).
if(CRONOMETRO_ZIG_TARGET MATCHES "macos")
  set(CMAKE_SYSTEM_NAME Darwin)
  # Only installing would rename libraries; nothing here is installed.
  set(CMAKE_INSTALL_NAME_TOOL /bin/true)
else()
  set(CMAKE_SYSTEM_NAME Linux)
endif()
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${CRONOMETRO_ZIG_TARGET}")

# zig keeps what it builds of its C and C++ libraries in a cache of its own, by default in the user's
# home (~/.cache/zig): here in the build tree, or where CRONOMETRO_ZIG_CACHE says, so that several
# trees share it.
if(NOT CRONOMETRO_ZIG_CACHE)
  set(CRONOMETRO_ZIG_CACHE ${CMAKE_BINARY_DIR}/zig-cache)
endif()

# CMake wants each tool to be one program: a script in the build tree for each passes zig its command.
function(write_zig_wrapper name)
  set(wrapper ${CMAKE_BINARY_DIR}/zig-${name})
  string(JOIN " " command ${ARGN})
  file(WRITE ${wrapper} "#!/bin/sh\nZIG_GLOBAL_CACHE_DIR=\"${CRONOMETRO_ZIG_CACHE}\" ZIG_LOCAL_CACHE_DIR=\"${CRONOMETRO_ZIG_CACHE}\" \\\n  exec \"${CRONOMETRO_ZIG}\" ${command} \"$@\"\n")
  file(CHMOD ${wrapper} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
endfunction()
write_zig_wrapper(cc cc -target ${CRONOMETRO_ZIG_TARGET})
write_zig_wrapper(c++ c++ -target ${CRONOMETRO_ZIG_TARGET})
write_zig_wrapper(ar ar)
write_zig_wrapper(ranlib ranlib)
set(CMAKE_C_COMPILER ${CMAKE_BINARY_DIR}/zig-cc)
set(CMAKE_CXX_COMPILER ${CMAKE_BINARY_DIR}/zig-c++)
set(CMAKE_AR ${CMAKE_BINARY_DIR}/zig-ar)
set(CMAKE_RANLIB ${CMAKE_BINARY_DIR}/zig-ranlib)
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CRONOMETRO_ZIG CRONOMETRO_ZIG_TARGET CRONOMETRO_ZIG_CACHE)
