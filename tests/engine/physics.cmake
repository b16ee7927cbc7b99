# The physics world and bodies on the fixed clock.
list(APPEND ZB_ENGINE_TEST_EXTRA engine/physics_test.cpp)
