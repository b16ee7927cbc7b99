# The HTTP client against a local cpp-httplib server. Debian builds cpp-httplib as a library
# with its own compile flags, so the test executable links it; engine_tests is made after this
# file is read, hence the deferred call.
list(APPEND ZB_ENGINE_TEST_EXTRA engine/http_test.cpp)
pkg_check_modules(ZB_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
cmake_language(DEFER CALL target_link_libraries engine_tests PRIVATE PkgConfig::ZB_TEST_HTTPLIB)
