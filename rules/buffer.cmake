# The in-memory record buffer and the display rules of its fields.
list(APPEND RULES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/recordbuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fieldformat.cpp
)
