# What each kilometre of driving cost.
list(APPEND RULES_SOURCES ${CMAKE_CURRENT_LIST_DIR}/vehiclecost.cpp)
