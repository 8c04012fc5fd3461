# Whole-show checks on the capture tool (see the scripts for what each shows).
set(whole_show_dir ${CMAKE_CURRENT_SOURCE_DIR}/whole_show)
add_test(NAME whole_show_repeatable_capture
  COMMAND ${whole_show_dir}/repeatable_capture.sh $<TARGET_FILE:tarnis-capture>)
add_test(NAME whole_show_memcheck
  COMMAND ${whole_show_dir}/memcheck_show.sh $<TARGET_FILE:tarnis-capture>)
add_test(NAME whole_show_sanitized_all_sizes
  COMMAND ${whole_show_dir}/sanitized_show.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
# It builds a second tree with every core; alone, it leaves the timed window tests undisturbed.
set_tests_properties(whole_show_sanitized_all_sizes PROPERTIES TIMEOUT 1500 LABELS whole_show RUN_SERIAL TRUE)
set_tests_properties(whole_show_memcheck whole_show_repeatable_capture PROPERTIES TIMEOUT 600 LABELS whole_show)
add_test(NAME whole_show_too_large_for_memory
  COMMAND ${whole_show_dir}/too_large.sh $<TARGET_FILE:tarnis-capture>)
set_tests_properties(whole_show_too_large_for_memory PROPERTIES TIMEOUT 120 LABELS whole_show)
if(TARGET tarnis)
  add_test(NAME whole_show_write_errors
    COMMAND ${whole_show_dir}/write_errors.sh $<TARGET_FILE:tarnis> $<TARGET_FILE:tarnis-capture>)
  set_tests_properties(whole_show_write_errors PROPERTIES TIMEOUT 60 LABELS whole_show)
endif()
