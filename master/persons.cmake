# The persons window and the person card.
list(APPEND MASTER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/personnel.cpp ${CMAKE_CURRENT_LIST_DIR}/personnel.h)
