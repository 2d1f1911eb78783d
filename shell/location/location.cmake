target_sources(korvi_shell PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/location.cpp" "${CMAKE_CURRENT_LIST_DIR}/wait.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/geoclue.cpp")
