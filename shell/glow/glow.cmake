target_sources(korvi_shell PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/glow.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/glow_rules.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/gtk_glow_windows.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/backend_call.cpp")
