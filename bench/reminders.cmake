# The login's calendar reminders on ledgers of different sizes.
add_executable(bench_reminders ${CMAKE_CURRENT_LIST_DIR}/bench_reminders.cpp)
target_link_libraries(bench_reminders PRIVATE castrel_store Qt6::Core)
