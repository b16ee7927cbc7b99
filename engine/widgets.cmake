list(APPEND ZB_ENGINE_EXTRA check_box.cpp scroll_view.cpp text_box.cpp text_input.cpp utf8.cpp)
