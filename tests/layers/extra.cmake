target_compile_definitions(tarnis_tests_${name} PRIVATE TARNIS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
