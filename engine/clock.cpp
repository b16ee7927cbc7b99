#include "engine/clock.h"

#include <chrono>

namespace zb {

// Whole microseconds are all the game needs, and a recorded game stores them compactly.
double SteadyClock::now() const {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<double>(us) / 1e6;
}

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace zb
