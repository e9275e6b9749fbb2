# The income and expense bill: its rules (bill) and its saving (billsave).
list(APPEND LEDGER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/billsave.cpp
)
