# Data safety: backup and restore of the database file.
list(APPEND RULES_SOURCES ${CMAKE_CURRENT_LIST_DIR}/backup.cpp)
