# The record buffer's table model, the grid widget and its cell editors.
target_sources(castrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/recordmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/griddelegates.cpp
)
