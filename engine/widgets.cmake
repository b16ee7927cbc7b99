# Widgets of the ranking screens. Text editing asks utf8proc where one character (a grapheme
# cluster: a letter with its combining marks, an emoji sequence) ends, rather than carrying
# Unicode's tables ourselves. The text helpers are a library of their own (no SDL), so that the
# name rule the game and the score server share counts characters exactly as the name box does.
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET GLOBAL libutf8proc)
add_library(zb_utf8 STATIC ${CMAKE_CURRENT_LIST_DIR}/utf8.cpp)
target_include_directories(zb_utf8 PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zb_utf8 PRIVATE PkgConfig::UTF8PROC)
zb_warnings(zb_utf8)
list(APPEND ZB_ENGINE_EXTRA check_box.cpp scroll_view.cpp text_box.cpp text_input.cpp)
list(APPEND ZB_ENGINE_LIBS zb_utf8 PkgConfig::UTF8PROC)
