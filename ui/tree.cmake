target_sources(castrel_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/treeview.cpp ${CMAKE_CURRENT_LIST_DIR}/treeview.h)
