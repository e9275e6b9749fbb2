# The query windows' questions on a million-entry ledger against bare sqlite3.
add_executable(bench_queries ${CMAKE_CURRENT_LIST_DIR}/bench_queries.cpp)
target_link_libraries(bench_queries PRIVATE castrel_rules castrel_store Qt6::Core PkgConfig::SQLITE3)
