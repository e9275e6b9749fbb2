# Data safety: backup and restore of the database file, clearing data, and
# the rules of the person card.
list(APPEND RULES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/backup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cleardata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/person.cpp
)
