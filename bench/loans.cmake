# Saving transfer and repayment bills on 100,000- and 1,000,000-entry ledgers.
add_library(castrel_benchledger STATIC ${CMAKE_CURRENT_LIST_DIR}/benchledger.cpp)
target_include_directories(castrel_benchledger PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(castrel_benchledger PUBLIC castrel_rules castrel_store Qt6::Core)
add_executable(bench_loans ${CMAKE_CURRENT_LIST_DIR}/bench_loans.cpp)
target_link_libraries(bench_loans PRIVATE castrel_benchledger)
