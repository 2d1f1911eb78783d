# korvi_ship_stripped(<target>): the executable placed in the application directory ships without
# its symbols and debug information. Those go to "<name>.debug" in a directory beside the
# application directory, and the executable names that file (a GNU debug link), so a debugger or
# a crash report on this machine still resolves. Debug and sanitized builds are left whole (a
# sanitizer's report resolves its stack from the executable itself).
#
# The split runs after each link of the target: the .debug file is written last, so it is newer
# than the stripped executable until the next link.
set(KORVI_DEBUG_DIR "${CMAKE_BINARY_DIR}/Korvi Control.debug")
find_program(KORVI_OBJCOPY NAMES objcopy)
function(korvi_ship_stripped target)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR KORVI_SANITIZE OR KORVI_BUILD_FUZZ OR NOT KORVI_OBJCOPY)
    return()
  endif()
  set(debug "${KORVI_DEBUG_DIR}/${target}.debug")
  # Written under its final name in a side directory first: the link records the file's name.
  set(partial "${KORVI_DEBUG_DIR}/partial/${target}.debug")
  add_custom_command(
    OUTPUT "${debug}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${KORVI_DEBUG_DIR}/partial"
    COMMAND "${KORVI_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:${target}>" "${partial}"
    COMMAND "${KORVI_OBJCOPY}" --strip-all "--add-gnu-debuglink=${partial}" "$<TARGET_FILE:${target}>"
    COMMAND "${CMAKE_COMMAND}" -E rename "${partial}" "${debug}"
    DEPENDS ${target}
    COMMENT "Stripping ${target} (debug information in ${debug})"
    VERBATIM)
  add_custom_target(${target}-stripped ALL DEPENDS "${debug}")
endfunction()
