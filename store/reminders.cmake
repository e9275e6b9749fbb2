# The calendar reminder table and its in-memory index, over the day totals.
list(APPEND STORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/reminders.cpp ${CMAKE_CURRENT_LIST_DIR}/daytotals.cpp)
