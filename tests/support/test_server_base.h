// The score server every scene test's game is set to: a name that the recording HTTP client
// answers, never a real address. A test of the offline game sets none for its own run.
#pragma once

namespace zbtest {
inline constexpr const char* kTestServerBase = "http://scores.test/";
}
