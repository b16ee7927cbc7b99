# The ranking list dragged with a thousand rows, on the built pictures and fonts.
list(APPEND ZB_BENCH_EXTRA ranking_bench.cpp)
set(ZB_BENCH_LINK_EXTRA ${ZB_BENCH_LINK_EXTRA} zb_ranking)
