# The ledger's invariants, checked from the stored rows.
list(APPEND STORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ledgercheck.cpp)
