# The arm64 build, cross-compiled into build/arm64/ (tarnis, tarnis-capture,
# tarnis-music) and run under qemu-user (tests/arm64/arm64_test.sh): both
# golden digest files through its capture tool, its music byte for byte
# against the native tarnis-music, and its setup dialog in Xvfb against the
# native player's.
find_program(TARNIS_AARCH64_CXX aarch64-linux-gnu-g++)
find_program(TARNIS_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
set(arm64_pkgconfig /usr/lib/aarch64-linux-gnu/pkgconfig)
if(NOT (TARNIS_AARCH64_CXX AND TARNIS_QEMU_AARCH64 AND EXISTS ${arm64_pkgconfig}/sdl2.pc AND EXISTS ${arm64_pkgconfig}/imgui.pc))
  tarnis_tests_skipped(arm64 "g++-aarch64-linux-gnu, qemu-user or the arm64 SDL2 and ImGui"
                       "g++-aarch64-linux-gnu, qemu-user, libsdl2-dev:arm64 and libimgui-dev:arm64")
  return()
endif()

set(arm64_build ${CMAKE_BINARY_DIR}/arm64)
tarnis_cross_build(tarnis_arm64 ${arm64_build} aarch64-linux-gnu)

set(golden_dir ${CMAKE_CURRENT_LIST_DIR}/../golden)
foreach(golden show_320x240 show_320x240_nearest)
  string(REPLACE show_320x240 golden_digests test_name ${golden})
  add_test(NAME arm64.${test_name}
           COMMAND ${golden_dir}/check_digests.sh ${golden_dir}/${golden}.digests
                   ${TARNIS_QEMU_AARCH64} ${arm64_build}/tarnis-capture)
  set_tests_properties(arm64.${test_name} PROPERTIES TIMEOUT 900 LABELS arm64)
endforeach()

set(arm64_test ${CMAKE_CURRENT_LIST_DIR}/arm64_test.sh)
add_test(NAME arm64.music COMMAND ${arm64_test} ${TARNIS_QEMU_AARCH64} ${arm64_build} music $<TARGET_FILE:tarnis-music>)
set_tests_properties(arm64.music PROPERTIES TIMEOUT 120 LABELS arm64)
find_program(TARNIS_XVFB Xvfb)
find_program(TARNIS_XDOTOOL xdotool)
find_program(TARNIS_XWININFO xwininfo)
find_program(TARNIS_IMPORT import)
if(TARGET tarnis AND TARNIS_XVFB AND TARNIS_XDOTOOL AND TARNIS_XWININFO AND TARNIS_IMPORT)
  add_test(NAME arm64.dialog COMMAND ${arm64_test} ${TARNIS_QEMU_AARCH64} ${arm64_build} dialog $<TARGET_FILE:tarnis>)
  set_tests_properties(arm64.dialog PROPERTIES TIMEOUT 180 LABELS arm64)
endif()
