# The day bills: their rules, their saving and the ledger's invariants.
list(APPEND RULES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/billsave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ledgercheck.cpp
)
