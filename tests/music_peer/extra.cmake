# libopenmpt is the peer the music player is compared with (test only).
pkg_check_modules(LIBOPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
target_link_libraries(tarnis_tests_music_peer PRIVATE PkgConfig::LIBOPENMPT tarnis_xm_writer)
