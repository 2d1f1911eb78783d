# korvi_fixture_shell(<target> <web dir> <bundle dir> <page files...>): a build of the shell
# around a fixture page instead of the web UI, in a bundle of its own whose Resources are the
# real bundle's (so the backend starts beside it).
function(korvi_fixture_shell target web_dir bundle)
  set(gen "${CMAKE_CURRENT_BINARY_DIR}/${target}-assets")
  list(TRANSFORM ARGN PREPEND "${web_dir}/" OUTPUT_VARIABLE pages)
  add_custom_command(
    OUTPUT "${gen}/assets_data.S" "${gen}/assets_index.cpp"
    COMMAND korvi_embed_assets "${web_dir}" "${gen}"
    DEPENDS korvi_embed_assets ${pages}
    VERBATIM)
  add_library(${target}-assets STATIC "${gen}/assets_data.S" "${gen}/assets_index.cpp")
  target_link_libraries(${target}-assets PUBLIC korvi_context)
  add_executable(${target} "${CMAKE_SOURCE_DIR}/shell/main.cpp")
  target_link_libraries(${target} PRIVATE korvi_shell ${target}-assets)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${bundle}/Contents/MacOS" OUTPUT_NAME korvi-desktop)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E create_symlink "${KORVI_BUNDLE_RESOURCES}" "${bundle}/Contents/Resources"
    VERBATIM)
  add_dependencies(${target} korvi-api)
endfunction()
