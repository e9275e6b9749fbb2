# The calendar reminder table and its in-memory index.
list(APPEND STORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/reminders.cpp)
