# The browser build (tools/build-web.sh writes it to build-web/ in the
# source tree; ./test makes it before the tests run): its capture under node
# against the round-to-nearest golden digests, the page in Chromium, and the
# release zip (tools/release/web-zip.sh) unpacked and opened from disk.
# Each test reports itself skipped (77) where node, Chromium, puppeteer-core,
# emscripten or the build is missing.
set(web_build_dir ${CMAKE_SOURCE_DIR}/build-web)
set(web_golden ${CMAKE_CURRENT_LIST_DIR}/../golden/show_320x240_nearest.digests)
add_test(NAME web_browser
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_node.sh ${CMAKE_CURRENT_LIST_DIR}/browser.test.mjs ${web_build_dir} ${web_golden})
set_tests_properties(web_browser PROPERTIES TIMEOUT 300 LABELS web SKIP_RETURN_CODE 77)
add_test(NAME web_capture_golden_nearest
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/capture_golden.sh ${web_build_dir} ${web_golden})
set_tests_properties(web_capture_golden_nearest PROPERTIES TIMEOUT 600 LABELS web SKIP_RETURN_CODE 77)
add_test(NAME web_zip_from_disk
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/web_zip.sh ${web_build_dir})
set_tests_properties(web_zip_from_disk PROPERTIES TIMEOUT 300 LABELS web SKIP_RETURN_CODE 77)
