# Window lookup, the program's own images and pictures, fonts and the input
# method setting: the window-side services every window uses.
target_sources(castrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/images.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entryopeners.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktoplocale.cpp
)
