# castrel-tool check against the sqlite3 shell running the same statements.
add_executable(bench_check ${CMAKE_CURRENT_LIST_DIR}/bench_check.cpp)
target_link_libraries(bench_check PRIVATE castrel_rules castrel_store Qt6::Core)
