# Pasting and sharing: pure logic in tests/unit, the GTK parts on a virtual display (run under
# xvfb-run, and under dbus-run-session for the file manager's interface).
set(KORVI_CLIP_TESTS "${CMAKE_CURRENT_LIST_DIR}")
add_executable(korvi_clipboard_share_unit
  "${KORVI_CLIP_TESTS}/../unit/clipboard_test.cpp" "${KORVI_CLIP_TESTS}/../unit/share_test.cpp")
target_link_libraries(korvi_clipboard_share_unit PRIVATE korvi_shell GTest::gtest_main)
gtest_discover_tests(korvi_clipboard_share_unit DISCOVERY_TIMEOUT 30)

add_executable(korvi_clipboard_share_desktop
  "${KORVI_CLIP_TESTS}/clipboard_share_main.cpp" "${KORVI_CLIP_TESTS}/clipboard_desktop_test.cpp"
  "${KORVI_CLIP_TESTS}/share_desktop_test.cpp")
target_link_libraries(korvi_clipboard_share_desktop PRIVATE korvi_shell GTest::gtest)
add_test(NAME korvi_clipboard_share_desktop COMMAND korvi_clipboard_share_desktop)
