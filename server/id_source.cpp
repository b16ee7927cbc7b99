#include "server/id_source.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace zabolin::server {

uint32_t SystemIdSource::next32() {
    uint32_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    size_t have = 0;
    while (have < sizeof value) {
        const ssize_t n = ::getrandom(bytes + have, sizeof value - have, 0);
        if (n > 0) {
            have += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            // Without the kernel's random source no id can be trusted; nothing sensible is left.
            std::abort();
        }
    }
    return value;
}

PlayerId drawPlayerId(IdSource& source) {
    for (;;) {
        const auto id = static_cast<PlayerId>(source.next32() & 0x7fffffffu);
        if (id != kNoPlayer) return id;
    }
}

}  // namespace zabolin::server
