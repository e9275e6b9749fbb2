# The transfer, loan and repayment bills and the adjustment of an entry.
list(APPEND RULES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/daywrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferbill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loanbill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/adjustment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demomoves.cpp
)
