list(APPEND LEDGER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/categorypicker.cpp ${CMAKE_CURRENT_LIST_DIR}/categorypicker.h)
