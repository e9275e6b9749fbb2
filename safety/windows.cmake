# Backup, restore and clearing dialogs, and the closing question.
list(APPEND SAFETY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/backupdb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cleardb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/closing.cpp
)
