list(APPEND MASTER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/accountwindow.cpp ${CMAKE_CURRENT_LIST_DIR}/accountwindow.h)
