# The questions of the query windows, shared with castrel-tool: the flow of
# an account or person, the monthly table, the category analysis and its
# detail.
list(APPEND RULES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/querycommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flowquery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monthlyquery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/breakdownquery.cpp
)
