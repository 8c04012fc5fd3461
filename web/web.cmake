# The show in a browser: tarnis.js, which carries the wasm (and in it the
# module and the pictures), and the page, index.html. Included by the
# top-level CMakeLists.txt in the WebAssembly build (tools/build-web.sh) only.
option(TARNIS_WEB_SIMD "Let the compiler use WebAssembly's 128-bit SIMD" ON)
if(TARNIS_WEB_SIMD)
  target_compile_options(tarnis_core PUBLIC -msimd128)
  target_compile_options(tarnis_platform_web PUBLIC -msimd128)
endif()

add_executable(tarnis ${CMAKE_SOURCE_DIR}/web/web_main.cpp)
target_link_libraries(tarnis PRIVATE tarnis_core tarnis_platform_web)
set_target_properties(tarnis PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# A module the page creates (createTarnis) with no main(): the page calls
# web_start when the viewer has chosen, then web_frame once per frame. The
# wasm is inside the script (SINGLE_FILE), so that the page fetches nothing:
# opened from disk, a browser refuses to fetch a file beside the page.
target_link_options(tarnis PRIVATE
  --no-entry
  -sMODULARIZE=1 -sEXPORT_NAME=createTarnis -sENVIRONMENT=web
  -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sEXPORTED_FUNCTIONS=_web_start,_web_frame,_web_refill,_web_phase,_web_now_ms,_web_check_start
  -sEXPORTED_RUNTIME_METHODS=ccall
  "SHELL:--extern-post-js \"${CMAKE_SOURCE_DIR}/web/page.js\"")
set_property(TARGET tarnis APPEND PROPERTY LINK_DEPENDS ${TARNIS_WEB_PLATFORM_JS} ${CMAKE_SOURCE_DIR}/web/page.js)
configure_file(${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_BINARY_DIR}/index.html COPYONLY)
