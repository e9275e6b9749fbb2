# The query windows: account and person flow, monthly table, category
# analysis and its detail; their questions live in the rules library.
list(APPEND QUERY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/querywidgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flowwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monthlywindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/analysiswindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detaildialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/queryregistration.cpp
)
