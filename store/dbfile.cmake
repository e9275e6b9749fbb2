# Database files as wholes: atomic creation, required rows, damage check.
list(APPEND STORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/dbfile.cpp)
