# End-to-end tests of build/tarnis in a real X server (Xvfb, no window
# manager) with real input from xdotool. No audio device is needed.
find_program(TARNIS_XVFB Xvfb)
find_program(TARNIS_XDOTOOL xdotool)
find_program(TARNIS_XWININFO xwininfo)
find_program(TARNIS_IMPORT import)
find_program(TARNIS_SOX sox)
if(TARGET tarnis AND TARNIS_XVFB AND TARNIS_XDOTOOL AND TARNIS_XWININFO AND TARNIS_IMPORT AND TARNIS_SOX)
  add_test(NAME e2e.dialog_and_window
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_test.sh $<TARGET_FILE:tarnis> basic)
  add_test(NAME e2e.every_layout
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_test.sh $<TARGET_FILE:tarnis> layouts)
  add_test(NAME e2e.fullscreen
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_test.sh $<TARGET_FILE:tarnis> fullscreen)
  add_test(NAME e2e.whole_show_window
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_test.sh $<TARGET_FILE:tarnis> show)
  add_test(NAME e2e.audio
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_test.sh $<TARGET_FILE:tarnis> audio)
  add_test(NAME e2e.player
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_test.sh $<TARGET_FILE:tarnis> player)
  add_test(NAME e2e.exit_codes
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_test.sh $<TARGET_FILE:tarnis> exits)
  set_tests_properties(e2e.dialog_and_window e2e.every_layout e2e.fullscreen e2e.audio e2e.whole_show_window
                       e2e.player e2e.exit_codes PROPERTIES TIMEOUT 180 LABELS e2e)
else()
  message(WARNING "Xvfb, xdotool, xwininfo, ImageMagick or sox missing: the end-to-end tests are not registered")
endif()

# The setup dialog's wait, through the SDL backend itself: input that ends it
# must not make SDL send a message to the dialog's window (see
# dialog_wait/dialog_wait_check.cpp).
if(TARGET tarnis_platform_sdl AND TARNIS_XVFB)
  pkg_check_modules(X11 IMPORTED_TARGET x11)
  if(X11_FOUND)
    add_executable(tarnis-dialog-wait-check ${CMAKE_CURRENT_LIST_DIR}/dialog_wait/dialog_wait_check.cpp)
    target_link_libraries(tarnis-dialog-wait-check PRIVATE tarnis_core tarnis_platform_sdl PkgConfig::X11 ${CMAKE_DL_LIBS})
    # Its XSendEvent must be the one libSDL2 calls.
    set_target_properties(tarnis-dialog-wait-check PROPERTIES ENABLE_EXPORTS ON)
    add_test(NAME e2e.dialog_wait
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/dialog_wait_test.sh $<TARGET_FILE:tarnis-dialog-wait-check>)
    set_tests_properties(e2e.dialog_wait PROPERTIES TIMEOUT 60 LABELS e2e)
  endif()
endif()
