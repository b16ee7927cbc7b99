list(APPEND ZB_ENGINE_TEST_EXTRA engine/armature_test.cpp)
