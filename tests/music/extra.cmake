# The music tests write their modules with the XM writer.
target_link_libraries(tarnis_tests_music PRIVATE tarnis_xm_writer)
