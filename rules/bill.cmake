# The day bills: the core, the income and expense kinds and their writer,
# the money guard, and the ledger's invariants.
list(APPEND RULES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dayscope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/daybill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/moneyguard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/billsave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ledgercheck.cpp
)
