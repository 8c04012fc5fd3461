# ./test runs the music fuzzer briefly over the committed seed corpus. It
# needs clang with libFuzzer; without clang the test is not registered.
find_program(TARNIS_FUZZ_CLANGXX clang++)
if(TARNIS_FUZZ_CLANGXX)
  add_test(NAME music_fuzz
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/fuzz-music 30)
  # It builds with clang on every core and then fuzzes: alone, so that the timed
  # window tests never share the machine with it.
  set_tests_properties(music_fuzz PROPERTIES LABELS fuzz TIMEOUT 900 RUN_SERIAL TRUE)
endif()
