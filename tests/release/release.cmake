# The Debian packages of this build's programs (tools/release/deb.sh), checked
# as a viewer's system sees them (tests/release/deb_test.sh): release.deb_amd64
# packs build/ into build/release/amd64/ for the cases after it, which lint
# the package, hold its man pages against its programs' --help, play the show
# through its own capture tool and player, and pack it again for the same
# bytes. The arm64 package comes from the cross build in build/arm64/: it is
# linted, and its capture tool gives the golden frames under qemu; its cases
# are skipped while that build is missing.
find_program(TARNIS_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TARNIS_LINTIAN lintian)
find_program(TARNIS_DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(TARNIS_APPSTREAMCLI appstreamcli)
find_program(TARNIS_IDENTIFY identify)
if(NOT (TARGET tarnis AND TARGET tarnis_icons AND TARNIS_DPKG_SHLIBDEPS AND TARNIS_LINTIAN
        AND TARNIS_DESKTOP_FILE_VALIDATE AND TARNIS_APPSTREAMCLI AND TARNIS_IDENTIFY))
  tarnis_tests_skipped(release "dpkg-dev, lintian, desktop-file-utils, appstream or ImageMagick"
                       "dpkg-dev, lintian, desktop-file-utils, appstream and imagemagick")
  return()
endif()

set(deb_test ${CMAKE_CURRENT_LIST_DIR}/deb_test.sh)
set(release_dir ${CMAKE_BINARY_DIR}/release)
add_test(NAME release.deb_amd64 COMMAND ${deb_test} pack ${CMAKE_BINARY_DIR} amd64 ${release_dir}/amd64)
set_tests_properties(release.deb_amd64 PROPERTIES FIXTURES_SETUP release_amd64)
add_test(NAME release.deb_amd64_lint COMMAND ${deb_test} lint ${release_dir}/amd64 amd64)
add_test(NAME release.deb_amd64_man_pages COMMAND ${deb_test} man ${release_dir}/amd64)
add_test(NAME release.deb_amd64_golden_digests
         COMMAND ${deb_test} golden ${release_dir}/amd64 ${CMAKE_SOURCE_DIR}/tests/golden/show_320x240.digests)
add_test(NAME release.deb_amd64_window COMMAND ${deb_test} window ${release_dir}/amd64)
add_test(NAME release.deb_amd64_same_bytes COMMAND ${deb_test} same ${release_dir}/amd64 ${CMAKE_BINARY_DIR})
set_tests_properties(release.deb_amd64_lint release.deb_amd64_man_pages release.deb_amd64_golden_digests
                     release.deb_amd64_window release.deb_amd64_same_bytes
                     PROPERTIES FIXTURES_REQUIRED release_amd64)
set_tests_properties(release.deb_amd64_golden_digests PROPERTIES TIMEOUT 600)

# The arm64 programs of the cross build in build/arm64/ (tarnis_arm64), with
# the icons of this native build.
add_test(NAME release.deb_arm64
         COMMAND ${deb_test} pack ${CMAKE_BINARY_DIR}/arm64 arm64 ${release_dir}/arm64 ${CMAKE_BINARY_DIR}/icons/hicolor)
set_tests_properties(release.deb_arm64 PROPERTIES FIXTURES_SETUP release_arm64)
add_test(NAME release.deb_arm64_lint COMMAND ${deb_test} lint ${release_dir}/arm64 arm64)
add_test(NAME release.deb_arm64_jumps
         COMMAND ${deb_test} jumps ${release_dir}/arm64 arm64 ${CMAKE_SOURCE_DIR}/tests/golden/show_320x240.digests)
set_tests_properties(release.deb_arm64_lint release.deb_arm64_jumps PROPERTIES FIXTURES_REQUIRED release_arm64)

set(release_tests release.deb_amd64 release.deb_amd64_lint release.deb_amd64_man_pages
    release.deb_amd64_golden_digests release.deb_amd64_window release.deb_amd64_same_bytes
    release.deb_arm64 release.deb_arm64_lint release.deb_arm64_jumps)
set_tests_properties(${release_tests} PROPERTIES SKIP_RETURN_CODE 77 LABELS release)
