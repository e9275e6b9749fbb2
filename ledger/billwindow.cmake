# The one bill window, and the income and expense bill windows (TFConsume,
# TFearning) with their openers.
list(APPEND LEDGER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/daybillwindow.cpp ${CMAKE_CURRENT_LIST_DIR}/daybillwindow.h
  ${CMAKE_CURRENT_LIST_DIR}/billwindow.cpp ${CMAKE_CURRENT_LIST_DIR}/billwindow.h)
