// The replay reader on any bytes. The first byte picks what the rest is: a whole file (read as
// it is, and again with its checksum made right, so that the fuzzer gets past the checksum), or
// the inside of one (frame and event counts, then the unpacked body), which is packed into an
// intact file first. Reading never crashes and never takes more than its caps; and whatever it
// accepts is written again to a file that reads back to the same replay.
#include <zlib.h>

#include <cstring>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "replay/replay_codec.h"

namespace {

using zabolin::ReplayReadStatus;

void putLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

std::string sealed(std::string bytes) {
    putLe(bytes, crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()),
                       static_cast<uInt>(bytes.size())),
          4);
    return bytes;
}

// An intact file around `body`, as the game's own writer would frame it.
std::string fileAround(uint32_t frames, uint32_t events, const std::string& body) {
    uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()), 1);
    packed.resize(packedSize);
    std::string f = "ZBRP";
    putLe(f, zabolin::kReplayFormat, 2);
    f += '\x05';
    f += "0.1.0";
    putLe(f, 42, 8);
    putLe(f, 1000, 4);
    putLe(f, frames, 4);
    putLe(f, events, 4);
    putLe(f, body.size(), 4);
    putLe(f, packed.size(), 4);
    return sealed(f + packed);
}

void check(const std::string& bytes) {
    const zabolin::ReplayReadResult r =
        zabolin::decodeReplay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (r.status != ReplayReadStatus::Ok) {
        ZB_FUZZ_CHECK(!r.reason.empty());
        ZB_FUZZ_CHECK(r.reason.find('\n') == std::string::npos);
        return;
    }
    ZB_FUZZ_CHECK(!r.replay.frames.empty());
    ZB_FUZZ_CHECK(r.replay.frames.size() <= zabolin::kMaxReplayFrames);
    const std::optional<std::string> again = zabolin::encodeReplay(r.replay);
    if (!again) return;  // larger once written plainly than the caps allow
    const zabolin::ReplayReadResult back =
        zabolin::decodeReplay(reinterpret_cast<const uint8_t*>(again->data()), again->size());
    ZB_FUZZ_CHECK(back.status == ReplayReadStatus::Ok);
    ZB_FUZZ_CHECK(zabolin::encodeReplay(back.replay) == again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        check(rest);
        if (rest.size() >= 4) check(sealed(rest.substr(0, rest.size() - 4)));
        return 0;
    }
    if (rest.size() < 8) return 0;
    uint32_t frames = 0, events = 0;
    std::memcpy(&frames, rest.data(), 4);
    std::memcpy(&events, rest.data() + 4, 4);
    check(fileAround(frames, events, rest.substr(8)));
    return 0;
}
