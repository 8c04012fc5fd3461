# The Windows program, cross-built into build/windows/, packed into the release
# zip and unpacked into build/windows-release/ (tests/windows/release_zip.sh,
# the windows.zip fixture), and tested there under Wine, as a viewer runs it
# (tests/windows/wine_test.sh): one Wine prefix per test run, made by the
# windows.prefix fixture and removed by windows.cleanup; every case runs in
# an X server of its own. The cases take turns (beside the rest of the
# suite): programs that start at once on a fresh prefix, each on its own X
# display, race for the desktop that Wine sets up for the first of them.
find_program(TARNIS_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(TARNIS_WINDRES x86_64-w64-mingw32-windres)
find_program(TARNIS_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TARNIS_XVFB Xvfb)
find_program(TARNIS_XDOTOOL xdotool)
find_program(TARNIS_IMPORT import)
if(NOT (TARNIS_MINGW_CXX AND TARNIS_WINDRES AND TARNIS_WINE64 AND TARNIS_XVFB AND TARNIS_XDOTOOL AND TARNIS_IMPORT))
  tarnis_tests_skipped(windows "mingw-w64, wine64, Xvfb, xdotool or ImageMagick"
                       "g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64 and wine64")
  return()
endif()

set(windows_build ${CMAKE_BINARY_DIR}/windows)
tarnis_cross_build(tarnis_windows ${windows_build} mingw-w64-x86_64)

set(windows_release ${CMAKE_BINARY_DIR}/windows-release)
add_test(NAME windows.zip
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/release_zip.sh ${windows_build} ${CMAKE_SOURCE_DIR} ${windows_release})
set_tests_properties(windows.zip PROPERTIES FIXTURES_SETUP windows_zip TIMEOUT 60)

set(wine_test ${CMAKE_CURRENT_LIST_DIR}/wine_test.sh)
set(wine_prefix ${CMAKE_BINARY_DIR}/windows-wine-prefix)
add_test(NAME windows.prefix COMMAND ${wine_test} ${windows_release} ${wine_prefix} prefix)
add_test(NAME windows.cleanup COMMAND ${wine_test} ${windows_release} ${wine_prefix} cleanup)
set_tests_properties(windows.prefix PROPERTIES FIXTURES_SETUP windows_wine FIXTURES_REQUIRED windows_zip)
set_tests_properties(windows.cleanup PROPERTIES FIXTURES_CLEANUP windows_wine)

set(windows_cases)
foreach(case dialog show fullscreen rest minimise faults)
  add_test(NAME windows.${case} COMMAND ${wine_test} ${windows_release} ${wine_prefix} ${case})
  list(APPEND windows_cases windows.${case})
endforeach()
add_test(NAME windows.audio COMMAND ${wine_test} ${windows_release} ${wine_prefix} audio $<TARGET_FILE:tarnis-music>)
add_test(NAME windows.golden_digests
         COMMAND ${wine_test} ${windows_release} ${wine_prefix} golden
                 ${CMAKE_CURRENT_LIST_DIR}/../golden/check_digests.sh ${CMAKE_CURRENT_LIST_DIR}/../golden/show_320x240.digests)
list(APPEND windows_cases windows.audio windows.golden_digests)
set_tests_properties(${windows_cases} PROPERTIES FIXTURES_REQUIRED "windows_wine;windows_zip" RESOURCE_LOCK windows_wine TIMEOUT 120)
# The sound plays at the device's rate: the whole show, two and a half minutes.
set_tests_properties(windows.audio PROPERTIES TIMEOUT 240)
set_tests_properties(windows.zip windows.prefix windows.cleanup ${windows_cases} PROPERTIES LABELS windows)
