list(APPEND ZB_BENCH_EXTRA armature_bench.cpp)
