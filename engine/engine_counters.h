// How much the engine holds at one moment: nodes, pictures and their pixels, running actions,
// timers, nodes with scheduled work, HTTP requests waiting for their reply and sounds in memory.
// Cheap to take at any time on the frame thread; a run's report uses it to show that nothing
// piles up from one game to the next.
#pragma once

#include <cstddef>

namespace zb {

class Director;

struct EngineCounters {
    size_t nodes = 0;
    size_t textures = 0;
    size_t textureBytes = 0;
    size_t actions = 0;
    size_t timers = 0;
    size_t scheduledNodes = 0;
    size_t httpPending = 0;
    size_t sounds = 0;
    bool operator==(const EngineCounters&) const = default;
};

EngineCounters takeEngineCounters(Director& d);

}  // namespace zb
