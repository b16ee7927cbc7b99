/*
 * Takes each 32-bit value straight from std::random_device, so its sequence cannot be replayed.
 */
#include "engine/random.h"

namespace zb {

uint32_t SystemRandom::next32() {
    return static_cast<uint32_t>(device_());
}

}  // namespace zb
