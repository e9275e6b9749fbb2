# Export of a large ledger to an .xlsx workbook.
add_executable(bench_export ${CMAKE_CURRENT_LIST_DIR}/bench_export.cpp)
target_link_libraries(bench_export PRIVATE castrel_ui)
