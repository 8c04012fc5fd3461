# The whole show's frames and sound against the committed golden digests.
set(golden_dir ${CMAKE_CURRENT_SOURCE_DIR}/golden)
add_test(NAME golden_digests
  COMMAND ${golden_dir}/check_digests.sh ${golden_dir}/show_320x240.digests $<TARGET_FILE:tarnis-capture>)
set_tests_properties(golden_digests PROPERTIES TIMEOUT 600 LABELS whole_show)
# The round-to-nearest variant of the show (what a WebAssembly build computes).
add_test(NAME golden_digests_nearest
  COMMAND ${golden_dir}/check_digests.sh ${golden_dir}/show_320x240_nearest.digests $<TARGET_FILE:tarnis-capture>)
set_tests_properties(golden_digests_nearest PROPERTIES TIMEOUT 600 LABELS whole_show)
# The same show drawn in bands by four render threads gives the same digests.
add_test(NAME golden_digests_threads
  COMMAND ${golden_dir}/check_digests.sh ${golden_dir}/show_320x240.digests $<TARGET_FILE:tarnis-capture> --threads 4)
set_tests_properties(golden_digests_threads PROPERTIES TIMEOUT 600 LABELS whole_show)
