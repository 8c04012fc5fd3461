# Cross-compiles the Windows program with Debian's mingw-w64: 64-bit x86,
# the posix thread flavour (std::thread through winpthreads), everything
# linked statically so that the executables need no DLL beyond those that
# come with every Windows. Used by tools/build-windows.sh:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNIS_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNIS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNIS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNIS_MINGW_PREFIX}-windres)

# Libraries and headers come from the cross environment only; programs
# (the build's own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TARNIS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Executables built here run under Wine on this machine (try_run, tests).
find_program(TARNIS_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TARNIS_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNIS_WINE64})
endif()

# printf and friends from mingw's own ANSI stdio, so that %zu, %lld and the
# C99 floating-point formats work whatever C runtime the Windows at hand has.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
# The C++ runtime, libgcc and winpthreads inside every executable. The
# executables carry no symbol tables and no debugging sections (mingw's static
# runtime libraries bring their own, with the paths they were built in), and
# the linker writes no time into the PE header: two builds of the same commit,
# in any folders and at any time, give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -s -Wl,--no-insert-timestamp")
