# The physics world and bodies on Chipmunk2D, and the bare-space mirror that benchmarks compare
# them with.
list(APPEND ZB_ENGINE_EXTRA physics_world.cpp physics_body.cpp physics_bench_mirror.cpp)
list(APPEND ZB_ENGINE_EXTRA frame_bench.cpp)
