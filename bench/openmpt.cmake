# libopenmpt as the reference player in the mixer's speed comparison.
pkg_check_modules(LIBOPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
target_link_libraries(tarnis-bench PRIVATE PkgConfig::LIBOPENMPT)
