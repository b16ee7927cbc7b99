// Set before any test runs, as --server would be for the program.
#include "support/test_server_base.h"

#include "app/server_requests.h"

namespace {
[[maybe_unused]] const bool kServerSet = [] {
    zabolin::ServerRequests::shared().setBase(zbtest::kTestServerBase);
    return true;
}();
}  // namespace
