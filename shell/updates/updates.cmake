target_sources(korvi_shell PRIVATE "${CMAKE_CURRENT_LIST_DIR}/updates.cpp")
