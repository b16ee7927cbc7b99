# The pit's physics step: our world beside a bare Chipmunk space with the same bodies.
list(APPEND ZB_BENCH_EXTRA physics_bench.cpp)
