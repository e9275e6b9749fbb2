list(APPEND MASTER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/typetreeeditor.cpp ${CMAKE_CURRENT_LIST_DIR}/typetreeeditor.h)
