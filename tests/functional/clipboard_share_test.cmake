# Pasting and sharing: pure logic in tests/unit, the GTK parts on a virtual display (run under
# xvfb-run, and under dbus-run-session for the file manager's interface).
set(KORVI_CLIP_TESTS "${CMAKE_CURRENT_LIST_DIR}")
add_executable(korvi_clipboard_share_unit
  "${KORVI_CLIP_TESTS}/../unit/clipboard_test.cpp" "${KORVI_CLIP_TESTS}/../unit/share_test.cpp")
target_link_libraries(korvi_clipboard_share_unit PRIVATE korvi_shell korvi_test_support GTest::gtest_main)
gtest_discover_tests(korvi_clipboard_share_unit DISCOVERY_TIMEOUT 30)

add_executable(korvi_clipboard_share_desktop
  "${KORVI_CLIP_TESTS}/clipboard_share_main.cpp" "${KORVI_CLIP_TESTS}/clipboard_desktop_test.cpp"
  "${KORVI_CLIP_TESTS}/share_desktop_test.cpp")
target_link_libraries(korvi_clipboard_share_desktop PRIVATE korvi_shell korvi_test_support GTest::gtest)
add_test(NAME korvi_clipboard_share_desktop COMMAND korvi_clipboard_share_desktop --gtest_filter=-Bridge.*)
target_sources(korvi_clipboard_share_desktop PRIVATE "${KORVI_CLIP_TESTS}/clipboard_bridge_test.cpp")

# The page side: a build of the shell around a fixture page that calls both commands.
set(KORVI_CLIP_FIXTURE_WEB "${KORVI_CLIP_TESTS}/clipboard-fixture-web")
set(KORVI_CLIP_FIXTURE_GEN "${CMAKE_CURRENT_BINARY_DIR}/clipboard-fixture-assets")
add_custom_command(
  OUTPUT "${KORVI_CLIP_FIXTURE_GEN}/assets_data.S" "${KORVI_CLIP_FIXTURE_GEN}/assets_index.cpp"
  COMMAND korvi_embed_assets "${KORVI_CLIP_FIXTURE_WEB}" "${KORVI_CLIP_FIXTURE_GEN}"
  DEPENDS korvi_embed_assets "${KORVI_CLIP_FIXTURE_WEB}/index.html" "${KORVI_CLIP_FIXTURE_WEB}/assets/paste.js"
  VERBATIM)
add_library(korvi_clipboard_fixture_assets STATIC
  "${KORVI_CLIP_FIXTURE_GEN}/assets_data.S" "${KORVI_CLIP_FIXTURE_GEN}/assets_index.cpp")
target_link_libraries(korvi_clipboard_fixture_assets PUBLIC korvi_context)
set(KORVI_CLIP_FIXTURE_BUNDLE "${CMAKE_CURRENT_BINARY_DIR}/clipboard-fixture/Korvi Control.app")
add_executable(korvi-desktop-clipboard-fixture "${CMAKE_SOURCE_DIR}/shell/main.cpp")
target_link_libraries(korvi-desktop-clipboard-fixture PRIVATE korvi_shell korvi_clipboard_fixture_assets)
set_target_properties(korvi-desktop-clipboard-fixture PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${KORVI_CLIP_FIXTURE_BUNDLE}/Contents/MacOS" OUTPUT_NAME korvi-desktop)
add_custom_command(TARGET korvi-desktop-clipboard-fixture POST_BUILD
  COMMAND "${CMAKE_COMMAND}" -E create_symlink "${KORVI_BUNDLE_RESOURCES}" "${KORVI_CLIP_FIXTURE_BUNDLE}/Contents/Resources"
  VERBATIM)
add_dependencies(korvi-desktop-clipboard-fixture korvi-api)
target_compile_definitions(korvi_clipboard_share_desktop PRIVATE
  KORVI_CLIP_FIXTURE_EXE="${KORVI_CLIP_FIXTURE_BUNDLE}/Contents/MacOS/korvi-desktop")
add_dependencies(korvi_clipboard_share_desktop korvi-desktop-clipboard-fixture)
# The window test starts the backend on its fixed port, so it runs alone.
add_test(NAME korvi_clipboard_share_bridge COMMAND korvi_clipboard_share_desktop --gtest_filter=Bridge.*)
set_tests_properties(korvi_clipboard_share_bridge PROPERTIES RUN_SERIAL TRUE)
