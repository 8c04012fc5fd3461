# The whole show's frames and sound against the committed golden digests.
set(golden_dir ${CMAKE_CURRENT_SOURCE_DIR}/golden)
add_test(NAME golden_digests
  COMMAND ${golden_dir}/check_digests.sh ${golden_dir}/show_320x240.digests $<TARGET_FILE:tarnis-capture>)
set_tests_properties(golden_digests PROPERTIES TIMEOUT 600 LABELS whole_show)
# A few frames a second at 512x384, a size the dialog offers whose width is no
# multiple of 320: the pictures' and the views' framing round their own way there.
add_test(NAME golden_digests_512x384
  COMMAND ${golden_dir}/check_digests.sh ${golden_dir}/show_512x384.digests $<TARGET_FILE:tarnis-capture>)
set_tests_properties(golden_digests_512x384 PROPERTIES TIMEOUT 600 LABELS whole_show)
# The round-to-nearest variant of the show (what a WebAssembly build computes).
add_test(NAME golden_digests_nearest
  COMMAND ${golden_dir}/check_digests.sh ${golden_dir}/show_320x240_nearest.digests $<TARGET_FILE:tarnis-capture>)
set_tests_properties(golden_digests_nearest PROPERTIES TIMEOUT 600 LABELS whole_show)
# The same show drawn in bands by four render threads gives the same digests.
add_test(NAME golden_digests_threads
  COMMAND ${golden_dir}/check_digests.sh ${golden_dir}/show_320x240.digests $<TARGET_FILE:tarnis-capture> --threads 4)
set_tests_properties(golden_digests_threads PROPERTIES TIMEOUT 600 LABELS whole_show)
# The same digests from an unoptimised build and from another compiler. Each
# builds a tree of its own with every core; alone, they leave the timed window
# tests undisturbed.
add_test(NAME golden_digests_debug_build
  COMMAND ${golden_dir}/other_build.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/golden_debug
          ${golden_dir}/show_320x240.digests -DCMAKE_BUILD_TYPE=Debug)
set_tests_properties(golden_digests_debug_build PROPERTIES TIMEOUT 1200 LABELS whole_show RUN_SERIAL TRUE)
find_program(TARNIS_GOLDEN_CLANGXX clang++)
find_program(TARNIS_GOLDEN_CLANG clang)
if(TARNIS_GOLDEN_CLANGXX AND TARNIS_GOLDEN_CLANG AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_test(NAME golden_digests_clang_build
    COMMAND ${golden_dir}/other_build.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/golden_clang
            ${golden_dir}/show_320x240.digests -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_CXX_COMPILER=${TARNIS_GOLDEN_CLANGXX} -DCMAKE_C_COMPILER=${TARNIS_GOLDEN_CLANG})
  set_tests_properties(golden_digests_clang_build PROPERTIES TIMEOUT 1200 LABELS whole_show RUN_SERIAL TRUE)
endif()
# The plain C++ paths that CPUs without SSE2 take (arm64 among them), built
# here with the SIMD blocks compiled out: both golden files.
add_test(NAME golden_digests_scalar_build
  COMMAND ${golden_dir}/other_build.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/golden_scalar
          ${golden_dir}/show_320x240.digests ${golden_dir}/show_320x240_nearest.digests
          -DCMAKE_BUILD_TYPE=Release -DTARNIS_SCALAR=ON)
set_tests_properties(golden_digests_scalar_build PROPERTIES TIMEOUT 1200 LABELS whole_show RUN_SERIAL TRUE)
# Frames reached by jumping to a show time are those of the show played from its start.
add_test(NAME golden_digests_after_jumps
  COMMAND ${golden_dir}/check_jumps.sh ${golden_dir}/show_320x240.digests $<TARGET_FILE:tarnis-capture>)
set_tests_properties(golden_digests_after_jumps PROPERTIES TIMEOUT 300 LABELS whole_show)
