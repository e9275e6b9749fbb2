# The transfer, loan and repayment bill windows and the adjustment dialog.
list(APPEND LEDGER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/adjustdialog.cpp ${CMAKE_CURRENT_LIST_DIR}/adjustdialog.h
  ${CMAKE_CURRENT_LIST_DIR}/loanwindows.cpp ${CMAKE_CURRENT_LIST_DIR}/loanwindows.h)
