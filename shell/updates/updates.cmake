target_sources(korvi_shell PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/updates.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/check.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/soup_http.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/minisign.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/archive.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/install.cpp")
target_link_libraries(korvi_shell PUBLIC PkgConfig::SODIUM)
