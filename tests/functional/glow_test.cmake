# The glow: its rules and its backend call as unit tests, and the glow inside a real application
# under the virtual display (X11 shapes read back through Xext).
add_executable(korvi_glow_unit
  "${CMAKE_CURRENT_LIST_DIR}/../unit/glow_rules_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/../unit/glow_backend_call_test.cpp")
target_link_libraries(korvi_glow_unit PRIVATE korvi_shell korvi_embedded_assets GTest::gtest_main)
gtest_discover_tests(korvi_glow_unit DISCOVERY_TIMEOUT 30)

pkg_check_modules(KORVI_GLOW_X11 REQUIRED IMPORTED_TARGET x11 xext)
add_executable(korvi_glow_test "${CMAKE_CURRENT_LIST_DIR}/glow_test.cpp")
target_link_libraries(korvi_glow_test PRIVATE korvi_shell korvi_embedded_assets korvi_test_support GTest::gtest
  PkgConfig::KORVI_GLOW_X11 Threads::Threads)
target_compile_definitions(korvi_glow_test PRIVATE KORVI_API_EXE="$<TARGET_FILE:korvi-api>")
# One application holds the scripted backend's port for the whole run, and the last case hands it
# to the stand-in backend (built with the application, which depends on it); the other window
# tests share port 8000, so this one runs alone too.
add_test(NAME korvi_glow_test COMMAND korvi_glow_test)
set_tests_properties(korvi_glow_test PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
