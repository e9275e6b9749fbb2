# The income and expense bill windows (TFConsume, TFearning) and their openers.
list(APPEND LEDGER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/billwindow.cpp ${CMAKE_CURRENT_LIST_DIR}/billwindow.h)
