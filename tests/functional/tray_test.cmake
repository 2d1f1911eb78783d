# The tray icon on a private session bus that the test starts itself (dbus-daemon on PATH).
# Needs the korvi_tray target (shell/framework/tray.cmake) and GTest.
add_executable(korvi_tray_test "${CMAKE_CURRENT_LIST_DIR}/tray_test.cpp")
target_link_libraries(korvi_tray_test PRIVATE korvi_tray korvi_test_support GTest::gtest GTest::gtest_main)
add_test(NAME korvi_tray_test COMMAND korvi_tray_test)
