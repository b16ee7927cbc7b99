# The score server under load beside baselines (tools/score_server_bench.py, run by ./zb bench):
# the ranking filler, and zabolin-server's own HTTP front with constant endpoints.
pkg_check_modules(ZB_BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

add_executable(zb_ranking_fill ranking_fill.cpp)
target_link_libraries(zb_ranking_fill PRIVATE zb_server)
zb_warnings(zb_ranking_fill)

# The front's and the rate limiter's sources themselves, not a copy: the baseline cannot drift
# from the server's httplib settings. endpoints.cpp stays out; this file defines Endpoints.
add_executable(zb_constant_score_server constant_score_server.cpp
  ${PROJECT_SOURCE_DIR}/server/http_front.cpp ${PROJECT_SOURCE_DIR}/server/rate_limiter.cpp)
target_include_directories(zb_constant_score_server PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(zb_constant_score_server PRIVATE zb_protocol PkgConfig::ZB_BENCH_HTTPLIB
  Threads::Threads)
zb_warnings(zb_constant_score_server)
# Its Endpoints answers constants, so the store and limiter members the real one uses stay unread.
target_compile_options(zb_constant_score_server PRIVATE
  $<$<CXX_COMPILER_ID:Clang>:-Wno-unused-private-field>)
# The ranking in memory beside the sorted array it replaced, in the engine's benchmark program.
target_sources(zb_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/rank_order_bench.cpp)
target_link_libraries(zb_bench PRIVATE zb_server)
