# Notification clicks on a private session bus that the test starts itself (dbus-daemon on PATH).
add_executable(korvi_notify_action_test "${CMAKE_CURRENT_LIST_DIR}/notify_action_test.cpp"
  "${CMAKE_SOURCE_DIR}/shell/framework/notifications.cpp")
target_include_directories(korvi_notify_action_test PRIVATE "${CMAKE_SOURCE_DIR}/shell/framework"
  "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(korvi_notify_action_test PRIVATE korvi_test_support GTest::gtest GTest::gtest_main)
add_test(NAME korvi_notify_action_test COMMAND korvi_notify_action_test)
