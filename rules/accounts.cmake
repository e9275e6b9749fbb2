# The accounts and their opening balances.
list(APPEND RULES_SOURCES ${CMAKE_CURRENT_LIST_DIR}/accounts.cpp)
