# The record buffer and grid on a million-row ledger: fill time against the
# engine's own stepping, memory against the rows' own size, scrolling to the end.
add_executable(bench_grid ${CMAKE_CURRENT_LIST_DIR}/bench_grid.cpp)
target_link_libraries(bench_grid PRIVATE castrel_ui castrel_store Qt6::Widgets PkgConfig::SQLITE3)
