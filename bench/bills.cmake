# Saving income and expense bills on 100,000- and 1,000,000-entry ledgers.
add_executable(bench_bills ${CMAKE_CURRENT_LIST_DIR}/bench_bills.cpp)
target_link_libraries(bench_bills PRIVATE castrel_benchledger)
