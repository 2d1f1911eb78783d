target_sources(korvi_shell PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp" "${CMAKE_CURRENT_LIST_DIR}/gtk_clipboard.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/files.cpp" "${CMAKE_CURRENT_LIST_DIR}/uri_list.cpp")
