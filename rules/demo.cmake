# The demonstration ledger, saved bill by bill through the bills' own saving.
list(APPEND RULES_SOURCES ${CMAKE_CURRENT_LIST_DIR}/demo.cpp)
