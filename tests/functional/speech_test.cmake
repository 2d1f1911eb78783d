# Speech recognition: the session logic over a scripted decoder, and the page's recognition
# object in the real window with a private sound server (run under xvfb-run).
set(KORVI_SPEECH_TESTS "${CMAKE_CURRENT_LIST_DIR}")
add_executable(korvi_speech_unit "${KORVI_SPEECH_TESTS}/../unit/speech_test.cpp")
target_link_libraries(korvi_speech_unit PRIVATE korvi_shell GTest::gtest_main)
gtest_discover_tests(korvi_speech_unit DISCOVERY_TIMEOUT 30)

# A build of the shell around a fixture page that runs one recognition turn.
include("${KORVI_SPEECH_TESTS}/fixture_shell.cmake")
set(KORVI_SPEECH_FIXTURE_BUNDLE "${CMAKE_CURRENT_BINARY_DIR}/speech-fixture/Korvi Control.app")
korvi_fixture_shell(korvi-desktop-speech-fixture "${KORVI_SPEECH_TESTS}/speech-fixture-web" "${KORVI_SPEECH_FIXTURE_BUNDLE}"
  index.html assets/speech.js assets/frame.html assets/frame.js)

add_executable(korvi_speech_window_test "${KORVI_SPEECH_TESTS}/speech_window_test.cpp")
target_link_libraries(korvi_speech_window_test PRIVATE korvi_test_support GTest::gtest_main)
target_compile_definitions(korvi_speech_window_test PRIVATE
  KORVI_SPEECH_FIXTURE_EXE="${KORVI_SPEECH_FIXTURE_BUNDLE}/Contents/MacOS/korvi-desktop")
add_dependencies(korvi_speech_window_test korvi-desktop-speech-fixture)
# The fixture starts the backend on its fixed port, so these run alone.
gtest_discover_tests(korvi_speech_window_test PROPERTIES RUN_SERIAL TRUE DISCOVERY_TIMEOUT 30)
