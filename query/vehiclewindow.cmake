# The cost per kilometre window.
list(APPEND QUERY_SOURCES ${CMAKE_CURRENT_LIST_DIR}/vehiclewindow.cpp ${CMAKE_CURRENT_LIST_DIR}/vehiclewindow.h)
