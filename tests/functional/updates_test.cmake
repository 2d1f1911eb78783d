# Self-update tests. A signing key is made with minisign when the build is configured; a second
# build of the shell, korvi-desktop-update-test, carries that key and an update endpoint on
# loopback. Only this test build points anywhere but the configured deployment endpoint.
find_program(KORVI_MINISIGN minisign REQUIRED)
set(KORVI_UPDATE_TEST_PORT 18473 CACHE STRING "Loopback port of the update server in the update tests")
set(KORVI_UPD_DIR "${CMAKE_CURRENT_BINARY_DIR}/update-test")
set(KORVI_UPD_KEY "${KORVI_UPD_DIR}/key")
if(NOT EXISTS "${KORVI_UPD_KEY}.pub")
  file(MAKE_DIRECTORY "${KORVI_UPD_DIR}")
  execute_process(COMMAND "${KORVI_MINISIGN}" -G -W -p "${KORVI_UPD_KEY}.pub" -s "${KORVI_UPD_KEY}.sec"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND base64 -w0 "${KORVI_UPD_KEY}.pub" OUTPUT_VARIABLE KORVI_UPD_PUBKEY_B64
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

function(korvi_update_test_deployment)
  set(KORVI_UPDATE_ENDPOINT
    "http://127.0.0.1:${KORVI_UPDATE_TEST_PORT}/v1/app/update/{{target}}/{{arch}}/{{current_version}}?edition=customer")
  set(KORVI_UPDATER_PUBKEY "${KORVI_UPD_PUBKEY_B64}")
  configure_file("${CMAKE_SOURCE_DIR}/shell/context/deployment.hpp.in" "${KORVI_UPD_DIR}/include/deployment.hpp" @ONLY)
endfunction()
korvi_update_test_deployment()

# The configuration compiled again against the test deployment values; linked as an object file,
# it takes the place of the shipped one.
add_library(korvi_update_test_context OBJECT "${CMAKE_SOURCE_DIR}/shell/context/config.cpp")
target_include_directories(korvi_update_test_context BEFORE PRIVATE "${KORVI_UPD_DIR}/include")
target_link_libraries(korvi_update_test_context PRIVATE korvi_context)

# A page that drives the update commands and prints their answers.
add_custom_command(
  OUTPUT "${KORVI_UPD_DIR}/assets/assets_data.S" "${KORVI_UPD_DIR}/assets/assets_index.cpp"
  COMMAND korvi_embed_assets "${CMAKE_CURRENT_LIST_DIR}/update-web" "${KORVI_UPD_DIR}/assets"
  DEPENDS korvi_embed_assets "${CMAKE_CURRENT_LIST_DIR}/update-web/index.html"
    "${CMAKE_CURRENT_LIST_DIR}/update-web/assets/update-probe.js"
  VERBATIM)
add_library(korvi_update_probe_assets STATIC "${KORVI_UPD_DIR}/assets/assets_data.S" "${KORVI_UPD_DIR}/assets/assets_index.cpp")
target_link_libraries(korvi_update_probe_assets PUBLIC korvi_context)

set(KORVI_UPD_BUNDLE "${KORVI_UPD_DIR}/Korvi Control.app")
add_executable(korvi-desktop-update-test "${CMAKE_SOURCE_DIR}/shell/main.cpp"
  $<TARGET_OBJECTS:korvi_update_test_context>)
target_link_libraries(korvi-desktop-update-test PRIVATE korvi_shell korvi_update_probe_assets)
set_target_properties(korvi-desktop-update-test PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${KORVI_UPD_BUNDLE}/Contents/MacOS" OUTPUT_NAME korvi-desktop)

# The loopback update server, in the tests and as a program for trying updates by hand.
add_library(korvi_update_server STATIC "${CMAKE_CURRENT_LIST_DIR}/update_server.cpp")
target_include_directories(korvi_update_server PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(korvi_update_server PUBLIC Threads::Threads)
add_executable(korvi-update-server "${CMAKE_CURRENT_LIST_DIR}/update_server_main.cpp")
target_link_libraries(korvi-update-server PRIVATE korvi_update_server)

set(KORVI_UPD_DEFS
  KORVI_MINISIGN="${KORVI_MINISIGN}"
  KORVI_UPD_SECKEY="${KORVI_UPD_KEY}.sec"
  KORVI_UPD_PUBKEY_B64="${KORVI_UPD_PUBKEY_B64}")

add_executable(korvi_updates_unit "${CMAKE_CURRENT_LIST_DIR}/../unit/updates_test.cpp")
target_link_libraries(korvi_updates_unit PRIVATE korvi_shell korvi_embedded_assets korvi_update_server
  korvi_test_support GTest::gtest_main)
target_compile_definitions(korvi_updates_unit PRIVATE ${KORVI_UPD_DEFS})
target_include_directories(korvi_updates_unit PRIVATE "${CMAKE_SOURCE_DIR}/shell")
gtest_discover_tests(korvi_updates_unit DISCOVERY_TIMEOUT 30)

add_executable(korvi_updates_test "${CMAKE_CURRENT_LIST_DIR}/updates_test.cpp")
target_link_libraries(korvi_updates_test PRIVATE korvi_update_server korvi_test_support GTest::gtest_main
  Threads::Threads)
target_compile_definitions(korvi_updates_test PRIVATE ${KORVI_UPD_DEFS}
  KORVI_UPD_PORT=${KORVI_UPDATE_TEST_PORT}
  KORVI_UPD_EXE="${KORVI_UPD_BUNDLE}/Contents/MacOS/korvi-desktop"
  KORVI_NEW_VERSION_EXE="$<TARGET_FILE:korvi-desktop-fixture>"
  KORVI_BACKEND_EXE="$<TARGET_FILE:korvi-api>")
add_dependencies(korvi_updates_test korvi-desktop-update-test korvi-desktop-fixture korvi-api)
# The real window with the backend's port and the fixed update port: one at a time.
gtest_discover_tests(korvi_updates_test PROPERTIES RUN_SERIAL TRUE DISCOVERY_TIMEOUT 30)
target_compile_definitions(korvi-update-server PRIVATE KORVI_MINISIGN="${KORVI_MINISIGN}")
