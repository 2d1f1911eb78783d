target_sources(korvi_shell PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/share.cpp" "${CMAKE_CURRENT_LIST_DIR}/gtk_share.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/targets.cpp")
