# The browser backend (a canvas, requestAnimationFrame, performance.now, the
# keyboard, an AudioWorklet playing the wave ring). Included by
# platform/CMakeLists.txt in the WebAssembly build only. Its JavaScript half,
# web_platform.js, goes into the program that links it.
file(GLOB web_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(tarnis_platform_web STATIC ${web_sources})
target_include_directories(tarnis_platform_web PUBLIC ${CMAKE_SOURCE_DIR})
target_link_options(tarnis_platform_web INTERFACE "SHELL:--pre-js \"${CMAKE_CURRENT_LIST_DIR}/web_platform.js\"")
set(TARNIS_WEB_PLATFORM_JS ${CMAKE_CURRENT_LIST_DIR}/web_platform.js CACHE INTERNAL "")
