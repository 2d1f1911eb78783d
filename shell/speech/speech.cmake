# Speech recognition on this machine: pocketsphinx with the system's English model.
pkg_check_modules(POCKETSPHINX REQUIRED pocketsphinx)
pkg_get_variable(KORVI_POCKETSPHINX_MODELDIR pocketsphinx modeldir)
# Debian's pocketsphinx.pc names include directories that do not exist, which an imported target
# refuses; keep the ones that do.
set(KORVI_POCKETSPHINX_INCLUDES "")
foreach(dir ${POCKETSPHINX_INCLUDE_DIRS})
  if(EXISTS "${dir}")
    list(APPEND KORVI_POCKETSPHINX_INCLUDES "${dir}")
  endif()
endforeach()
target_sources(korvi_shell PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/recognition.cpp" "${CMAKE_CURRENT_LIST_DIR}/sphinx_decoder.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/speech.cpp" "${CMAKE_CURRENT_LIST_DIR}/page_script.cpp")
target_include_directories(korvi_shell PRIVATE ${KORVI_POCKETSPHINX_INCLUDES})
target_link_libraries(korvi_shell PUBLIC ${POCKETSPHINX_LINK_LIBRARIES})
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/sphinx_decoder.cpp" PROPERTIES
  COMPILE_DEFINITIONS "KORVI_SPEECH_MODEL_DIR=\"${KORVI_POCKETSPHINX_MODELDIR}/en-us\"")
