# The ranking list dragged with a thousand rows, on the built pictures and fonts.
list(APPEND ZB_BENCH_EXTRA ranking_bench.cpp)
set(ZB_BENCH_LINK_EXTRA ${ZB_BENCH_LINK_EXTRA} zb_ranking)

# The ranking screen's peak memory with 1,000 rows beside 10 rows, a process per case.
add_executable(zb_ranking_memory ranking_memory.cpp)
target_link_libraries(zb_ranking_memory PRIVATE zb_app zb_ranking PkgConfig::SDL2)
target_compile_definitions(zb_ranking_memory PRIVATE ZB_BENCH_ASSETS="${CMAKE_BINARY_DIR}/assets")
zb_warnings(zb_ranking_memory)
