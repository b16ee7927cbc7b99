/*
 * Takes a snapshot by asking Node and Texture for their static totals and the given director for
 * its own; without an HTTP client httpPending is 0 rather than an error.
 */
#include "engine/engine_counters.h"

#include "engine/audio.h"
#include "engine/director.h"
#include "engine/http_client.h"
#include "engine/node.h"
#include "engine/texture.h"

namespace zb {

EngineCounters takeEngineCounters(Director& d) {
    EngineCounters c;
    c.nodes = Node::liveCount();
    c.textures = Texture::liveCount();
    c.textureBytes = Texture::liveBytes();
    c.actions = Node::runningActionCount();
    c.timers = Node::timerCount();
    c.scheduledNodes = d.scheduler().size();
    c.httpPending = d.http() ? d.http()->inFlight() : 0;
    c.sounds = d.audio().soundsLoaded();
    return c;
}

}  // namespace zb
