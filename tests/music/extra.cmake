# The music tests write their modules with the XM writer.
target_link_libraries(tarnis_tests_music PRIVATE tarnis_xm_writer)
# The loader's tests alone, for the sanitizers' build of the whole-show check
# (tests/whole_show/sanitized_show.sh): what playing damaged and truncated
# modules reads is checked there, without building every music test.
if(TARNIS_SANITIZE)
  add_executable(tarnis_tests_loader ${dir}/loader_test.cpp)
  target_link_libraries(tarnis_tests_loader PRIVATE tarnis_core tarnis_platform_headless tarnis_xm_writer
                        GTest::gtest GTest::gtest_main)
  target_include_directories(tarnis_tests_loader PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endif()
