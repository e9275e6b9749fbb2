# The transfer, loan and repayment writers and the adjustment of an entry.
list(APPEND RULES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/daywrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferwriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loanwriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/adjustment.cpp
)
