list(APPEND ZB_ENGINE_TEST_EXTRA engine/widgets_test.cpp)
