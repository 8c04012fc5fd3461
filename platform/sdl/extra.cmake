# The setup dialog's controls come from Dear ImGui (Debian's libimgui-dev,
# which carries the SDL2 platform backend; the drawing on SDL_Renderer is ours).
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
target_link_libraries(tarnis_platform_sdl PUBLIC PkgConfig::IMGUI)
