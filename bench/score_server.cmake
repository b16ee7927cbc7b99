# The score server under load beside baselines (tools/score_server_bench.py, run by ./zb bench):
# the ranking filler, and zabolin-server's own HTTP front with constant endpoints.

add_executable(zb_ranking_fill ranking_fill.cpp)
target_link_libraries(zb_ranking_fill PRIVATE zb_server)
zb_warnings(zb_ranking_fill)

# The front's sources themselves, not a copy: the baseline cannot drift from the server's
# connection handling, limits, workers, log line and metrics. endpoints.cpp stays out; this file
# defines Endpoints.
find_package(Boost 1.74 REQUIRED)
set(ZB_FRONT_SOURCES http_front.cpp client_address.cpp metrics.cpp query.cpp rate_limiter.cpp
  server_log.cpp)
list(TRANSFORM ZB_FRONT_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/server/)
add_executable(zb_constant_score_server constant_score_server.cpp ${ZB_FRONT_SOURCES})
target_include_directories(zb_constant_score_server PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(zb_constant_score_server PRIVATE zb_protocol Boost::headers Threads::Threads)
zb_warnings(zb_constant_score_server)
# Its Endpoints answers constants, so the store and limiter members the real one uses stay unread.
target_compile_options(zb_constant_score_server PRIVATE
  $<$<CXX_COMPILER_ID:Clang>:-Wno-unused-private-field>)

# The replay checker under a burst of uploads, one worker beside the pool (./zb bench).
add_executable(zb_replay_checks replay_checks.cpp)
target_link_libraries(zb_replay_checks PRIVATE zb_server)
zb_warnings(zb_replay_checks)

# The ranking in memory beside the sorted array it replaced, in the engine's benchmark program.
target_sources(zb_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/rank_order_bench.cpp)
target_link_libraries(zb_bench PRIVATE zb_server)
