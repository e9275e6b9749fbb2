# The session record of the logged-in person and the login check.
list(APPEND STORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/session.cpp)
