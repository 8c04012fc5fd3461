# Cross-compiles the Linux program for 64-bit ARM with Debian's
# g++-aarch64-linux-gnu, against the arm64 builds of SDL2 and Dear ImGui
# installed beside the host's through multiarch (dpkg --add-architecture arm64,
# then libsdl2-dev:arm64 and libimgui-dev:arm64). Used by tools/build-arm64.sh:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TARNIS_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TARNIS_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARNIS_CROSS_TRIPLET}-g++)
# The compiler finds the multiarch headers and libraries under /usr by itself
# (/usr/include/aarch64-linux-gnu, /usr/lib/aarch64-linux-gnu); CMake's own
# searches look there through CMAKE_LIBRARY_ARCHITECTURE, which it takes from
# the compiler.

# pkg-config reads only the arm64 .pc files and the architecture-free ones,
# whatever PKG_CONFIG_PATH the host's shell carries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TARNIS_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
find_program(TARNIS_CROSS_PKG_CONFIG ${TARNIS_CROSS_TRIPLET}-pkg-config)
if(TARNIS_CROSS_PKG_CONFIG)
  set(PKG_CONFIG_EXECUTABLE ${TARNIS_CROSS_PKG_CONFIG} CACHE FILEPATH "pkg-config for arm64")
endif()

# Programs built here run on this machine under qemu-user (try_run, tests);
# the arm64 loader and libraries are in / through multiarch.
find_program(TARNIS_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(TARNIS_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNIS_QEMU_AARCH64})
endif()

# GCC for aarch64 contracts a*b+c into fused multiply-adds by default, which
# rounds once instead of twice and moves pixels and samples. The project's
# CMakeLists.txt turns contraction off for every target; the same flags here
# reach every compile of this tree, try_compile checks included.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off -frounding-math")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off -frounding-math")
