# The Windows backend (Win32 windows and dialog, DirectDraw loaded at run time,
# waveOut) and the program built on it, tarnis.exe. Included by
# platform/CMakeLists.txt in the Windows build only.
enable_language(RC)
file(GLOB win32_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(tarnis_platform_win32 STATIC ${win32_sources})
target_include_directories(tarnis_platform_win32 PUBLIC ${CMAKE_SOURCE_DIR})
# DirectDraw is not linked: ddraw.dll is loaded when the display opens.
target_link_libraries(tarnis_platform_win32 PUBLIC user32 gdi32 winmm)

# A GUI program (no console window) whose resources hold the setup dialog.
add_executable(tarnis WIN32 ${CMAKE_SOURCE_DIR}/app/main.cpp ${CMAKE_CURRENT_LIST_DIR}/tarnis.rc)
target_link_libraries(tarnis PRIVATE tarnis_core tarnis_platform_win32)
set_target_properties(tarnis PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
