/*
 * Turns a recorded game into the bytes of a replay file and back. Going out, encodeReplay checks
 * the caps, has encodeBody write frames and events through a Writer, deflates that body and puts
 * the header and CRC around it. Coming back, readReplayFile gathers the bytes, and decodeReplay
 * checks the CRC, then the header, before inflateExactly and decodeBody run. The two body
 * functions must match field by field: both carry the same running values (last tick, last change,
 * last frame, last touch bits) and share predictedStep and referenceFrame, so a change on one side
 * needs its twin on the other.
 */
#include "replay/replay_codec.h"

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace zabolin {
namespace {

// These numbers go into the file as one byte, so they cannot be renumbered. A third coding would
// also need the check in decodeBody, which refuses a byte above 1, to let it through.
enum class ClockCoding : uint8_t { Bits = 0, Microseconds = 1 };

// Beyond this the microsecond grid no longer holds every reading exactly.
constexpr double kMaxMicrosecondReading = 1e9;  // seconds
constexpr size_t kFixedHeaderBytes = 4 + 2 + 1;  // magic, format, version length
constexpr size_t kCrcBytes = 4;
constexpr uint64_t kMaxPackingRatio = 1100;

// Differences wrap, so any pair of values codes and decodes exactly.
uint64_t zigzag(uint64_t d) {
    // Moves the sign into the lowest bit so that small steps either way stay small for varint: 0
    // gives 0, -1 gives 1, 1 gives 2. For -1 the shift leaves all bits set but the lowest, and the
    // XOR with all ones turns that into 1.
    return (d << 1) ^ (0 - (d >> 63));
}
uint64_t unzigzag(uint64_t z) {
    return (z >> 1) ^ (0 - (z & 1));
}

// The time step a frame would have had from the readings alone: what is stored is the
// difference from it, nothing at all in the common case.
float predictedStep(const std::vector<ReplayFrame>& frames, size_t i) {
    if (i == 0) return 0.0f;
    const double d = frames[i].now - frames[i - 1].now;
    // Written as a negated test so that a NaN difference ends here too, along with a clock that
    // stood still or ran back.
    if (!(d > 0)) return 0.0f;
    if (d > kMaxReplayTimeStep) return kMaxReplayTimeStep;
    return static_cast<float>(d);
}

// The frame an event's clock reading is coded against: the one before it.
size_t referenceFrame(uint32_t beforeFrame) {
    return beforeFrame == 0 ? 0 : beforeFrame - 1;
}

// Tests the round trip itself: 0.1 gives k = 100000, which divides back to 0.1, while 1.0 / 60
// rounds to 16667, comes back as 0.016667 and fails. The division must stay the same as in
// readingOf, or a reading could pass here and decode to another value.
bool onMicrosecondGrid(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= kMaxMicrosecondReading) return false;
    const double k = std::nearbyint(v * 1e6);
    return k / 1e6 == v;
}

class Writer {
  public:
    void byte(uint8_t b) { out_.push_back(static_cast<char>(b)); }
    void fixed(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Seven bits to a byte, lowest first, with the top bit set while more follow. 300 becomes AC
    // 02: its low seven bits are 2C, marked with 80, and 300 >> 7 leaves 2.
    void varint(uint64_t v) {
        while (v >= 0x80) {
            byte(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        byte(static_cast<uint8_t>(v));
    }
    void text(const std::string& s) {
        byte(static_cast<uint8_t>(s.size()));
        out_ += s;
    }
    std::string& bytes() { return out_; }

  private:
    std::string out_;
};

// Walks over bytes it does not own, which must outlive it. After a false return the position is
// not to be relied on, since part of a value may already have been consumed.
class Reader {
  public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool byte(uint8_t& b) {
        if (n_ == 0) return false;
        b = *p_++;
        --n_;
        return true;
    }
    bool fixed(uint64_t& v, int bytes) {
        if (n_ < static_cast<size_t>(bytes)) return false;
        v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p_[i]) << (8 * i);
        p_ += bytes;
        n_ -= static_cast<size_t>(bytes);
        return true;
    }
    bool varint(uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b;
            if (!byte(b)) return false;
            // The tenth byte may only carry the top bit of 64.
            if (shift == 63 && b > 1) return false;
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }
    bool text(std::string& s, size_t maxLength) {
        uint8_t n;
        if (!byte(n) || n > maxLength || n_ < n) return false;
        s.assign(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        n_ -= n;
        return true;
    }
    size_t left() const { return n_; }

  private:
    const uint8_t* p_;
    size_t n_;
};

// ---- writing ---------------------------------------------------------------------------------

bool allOnMicrosecondGrid(const Replay& r) {
    if (!onMicrosecondGrid(r.begun)) return false;
    for (const ReplayFrame& f : r.frames)
        if (!onMicrosecondGrid(f.now)) return false;
    // Touch events are left out because encodeBody writes no clock reading for them.
    for (const ReplayEvent& e : r.events)
        if (e.kind == ReplayEventKind::Interruption && !onMicrosecondGrid(e.now)) return false;
    return true;
}

uint64_t ticksOf(double v, ClockCoding c) {
    if (c == ClockCoding::Bits) return std::bit_cast<uint64_t>(v);
    return static_cast<uint64_t>(static_cast<int64_t>(std::nearbyint(v * 1e6)));
}

double readingOf(uint64_t ticks, ClockCoding c) {
    if (c == ClockCoding::Bits) return std::bit_cast<double>(ticks);
    return static_cast<double>(static_cast<int64_t>(ticks)) / 1e6;
}

std::string encodeBody(const Replay& r) {
    Writer w;
    w.fixed(std::bit_cast<uint32_t>(r.designWidth), 4);
    w.fixed(std::bit_cast<uint32_t>(r.designHeight), 4);
    w.text(r.language);
    const ClockCoding coding =
        allOnMicrosecondGrid(r) ? ClockCoding::Microseconds : ClockCoding::Bits;
    w.byte(static_cast<uint8_t>(coding));
    std::vector<uint64_t> ticks(r.frames.size());
    uint64_t last = 0, change = 0;
    // Stores the change of the change. Ticks 1000000, 1016667 and 1033334 change by 1000000, 16667
    // and 16667, so what is written is 1000000, -983333 and 0; at a steady rate a frame's clock
    // takes a single byte.
    for (size_t i = 0; i < r.frames.size(); ++i) {
        ticks[i] = ticksOf(r.frames[i].now, coding);
        const uint64_t thisChange = ticks[i] - last;
        w.varint(zigzag(thisChange - change));
        change = thisChange;
        last = ticks[i];
        // Subtracting bit patterns keeps the step exact, which subtracting floats might not. A
        // positive step one float above the prediction gives 1.
        const uint32_t stepChange = std::bit_cast<uint32_t>(r.frames[i].dt) -
                                    std::bit_cast<uint32_t>(predictedStep(r.frames, i));
        // Widening goes through int32_t to carry the sign: 0xFFFFFFFF becomes -1 and takes one
        // byte. Widened unsigned, it would take five and fail the 32-bit check in decodeBody.
        w.varint(zigzag(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(stepChange)))));
    }
    w.varint(zigzag(ticksOf(r.begun, coding) - ticks[0]));
    uint32_t lastFrame = 0;
    uint32_t lastX = 0, lastY = 0;
    for (const ReplayEvent& e : r.events) {
        // Events have to come in order of beforeFrame, since the gap is unsigned. Events before
        // frames 5, 5 and 9 store 5, 0 and 4.
        w.varint(e.beforeFrame - lastFrame);
        lastFrame = e.beforeFrame;
        w.byte(static_cast<uint8_t>(e.kind));
        if (e.kind == ReplayEventKind::Interruption) {
            w.byte(static_cast<uint8_t>(e.cause));
            w.varint(zigzag(ticksOf(e.now, coding) - ticks[referenceFrame(e.beforeFrame)]));
            continue;
        }
        w.byte(static_cast<uint8_t>(e.touches.size()));
        for (const ReplayTouch& t : e.touches) {
            w.varint(zigzag(static_cast<uint64_t>(static_cast<int64_t>(t.id))));
            const auto x = std::bit_cast<uint32_t>(t.x), y = std::bit_cast<uint32_t>(t.y);
            // lastX and lastY run on from touch to touch and from event to event, whichever id
            // they belong to. They start at 0, so the first touch stores its full bits.
            w.varint(zigzag(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(x - lastX)))));
            w.varint(zigzag(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(y - lastY)))));
            lastX = x;
            lastY = y;
        }
    }
    return std::move(w.bytes());
}

// Besides the size limits, this keeps encodeBody's indexing valid: there is at least one frame,
// and every event comes before a frame that exists. The touch count and text lengths also have to
// fit the single byte they are written in.
bool withinCaps(const Replay& r) {
    if (r.frames.empty() || r.frames.size() > kMaxReplayFrames) return false;
    if (r.events.size() > kMaxReplayEvents) return false;
    if (r.gameVersion.size() > kMaxVersionLength || r.language.size() > kMaxLanguageLength)
        return false;
    for (const ReplayEvent& e : r.events) {
        if (e.beforeFrame >= r.frames.size()) return false;
        if (e.kind != ReplayEventKind::Interruption &&
            (e.touches.empty() || e.touches.size() > kMaxTouchesPerEvent))
            return false;
    }
    return true;
}

// ---- reading ---------------------------------------------------------------------------------

ReplayReadResult damaged(std::string why) {
    ReplayReadResult r;
    r.status = ReplayReadStatus::Damaged;
    r.reason = std::move(why);
    return r;
}

// Inflates in one call into a buffer of the declared size. The stream must end with no input left
// and the buffer full, so a body shorter or longer than declared fails. The casts to uInt lose
// nothing because decodeReplay has capped both sizes.
bool inflateExactly(const uint8_t* in, size_t inSize, size_t outSize, std::string& out) {
    out.assign(outSize, '\0');
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(inSize);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(outSize);
    const int rc = inflate(&z, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0 && z.avail_out == 0;
    inflateEnd(&z);
    return whole;
}

bool validStep(float dt) {
    return dt >= 0.0f && dt <= kMaxReplayTimeStep;  // false for NaN too
}

bool validDesignSide(float v) {
    return v >= 1.0f && v <= kMaxReplayDesignSide;
}

// Reads in the order encodeBody writes and returns the reason for a refusal, or an empty string
// when all is well. On refusal r may be half filled; decodeReplay then drops it. Both counts must
// already be capped by the caller.
std::string decodeBody(Reader& in, Replay& r, uint32_t frameCount, uint32_t eventCount) {
    uint64_t w, h;
    if (!in.fixed(w, 4) || !in.fixed(h, 4)) return "the body ends early";
    r.designWidth = std::bit_cast<float>(static_cast<uint32_t>(w));
    r.designHeight = std::bit_cast<float>(static_cast<uint32_t>(h));
    if (!validDesignSide(r.designWidth) || !validDesignSide(r.designHeight))
        return "the screen size it was played at is out of range";
    if (!in.text(r.language, kMaxLanguageLength)) return "the language is unreadable";
    uint8_t codingByte;
    if (!in.byte(codingByte) || codingByte > 1) return "the clock coding is unknown";
    const auto coding = static_cast<ClockCoding>(codingByte);
    // Every frame takes at least two bytes and every event two: counts that the body cannot
    // hold are refused before anything is allocated for them.
    if (frameCount > in.left() / 2 || eventCount > in.left() / 2)
        return "the counts are larger than the body";
    r.frames.resize(frameCount);
    std::vector<uint64_t> ticks(frameCount);
    uint64_t last = 0, change = 0;
    for (uint32_t i = 0; i < frameCount; ++i) {
        uint64_t z, s;
        if (!in.varint(z) || !in.varint(s)) return "the frames end early";
        // Undoes the two layers of differences: after a change of 1000000, a stored -983333 brings
        // the change to 16667, and tick 1000000 moves on to 1016667.
        change += unzigzag(z);
        ticks[i] = last + change;
        last = ticks[i];
        r.frames[i].now = readingOf(ticks[i], coding);
        if (!std::isfinite(r.frames[i].now)) return "frame " + std::to_string(i) + " has no time";
        const uint64_t stepChange = unzigzag(s);
        if (static_cast<int64_t>(stepChange) != static_cast<int32_t>(stepChange))
            return "frame " + std::to_string(i) + " has a bad time step";
        // predictedStep reads this frame's now and the one before, so now must be set first. The
        // sum wraps at 32 bits just as the encoder's subtraction did.
        r.frames[i].dt = std::bit_cast<float>(std::bit_cast<uint32_t>(predictedStep(r.frames, i)) +
                                              static_cast<uint32_t>(stepChange));
        if (!validStep(r.frames[i].dt))
            return "frame " + std::to_string(i) + " has a time step out of range";
    }
    uint64_t begun;
    if (!in.varint(begun)) return "the frames end early";
    r.begun = readingOf(ticks[0] + unzigzag(begun), coding);
    if (!std::isfinite(r.begun)) return "the game's start has no time";
    r.events.resize(eventCount);
    uint32_t lastFrame = 0;
    uint32_t lastX = 0, lastY = 0;
    for (uint32_t i = 0; i < eventCount; ++i) {
        ReplayEvent& e = r.events[i];
        const std::string which = "event " + std::to_string(i);
        uint64_t gap;
        uint8_t kind;
        if (!in.varint(gap) || !in.byte(kind)) return which + " ends early";
        // lastFrame stays below frameCount, so the subtraction is at least 1 and cannot wrap. With
        // 10 frames and lastFrame 7, gaps 0 to 2 pass and 3 is refused.
        if (gap >= frameCount - lastFrame) return which + " comes after the last frame";
        e.beforeFrame = lastFrame + static_cast<uint32_t>(gap);
        lastFrame = e.beforeFrame;
        if (kind > static_cast<uint8_t>(ReplayEventKind::Interruption))
            return which + " is of an unknown kind";
        e.kind = static_cast<ReplayEventKind>(kind);
        if (e.kind == ReplayEventKind::Interruption) {
            uint8_t cause;
            uint64_t z;
            if (!in.byte(cause) || !in.varint(z)) return which + " ends early";
            if (cause >= static_cast<uint8_t>(Interruption::Count))
                return which + " has an unknown cause";
            e.cause = static_cast<Interruption>(cause);
            e.now = readingOf(ticks[referenceFrame(e.beforeFrame)] + unzigzag(z), coding);
            if (!std::isfinite(e.now)) return which + " has no time";
            continue;
        }
        uint8_t n;
        if (!in.byte(n)) return which + " ends early";
        if (n == 0 || n > kMaxTouchesPerEvent) return which + " has a bad number of touches";
        e.touches.resize(n);
        for (ReplayTouch& t : e.touches) {
            uint64_t id, dx, dy;
            if (!in.varint(id) || !in.varint(dx) || !in.varint(dy)) return which + " ends early";
            const uint64_t idValue = unzigzag(id), xChange = unzigzag(dx), yChange = unzigzag(dy);
            if (static_cast<int64_t>(idValue) != static_cast<int32_t>(idValue) ||
                static_cast<int64_t>(xChange) != static_cast<int32_t>(xChange) ||
                static_cast<int64_t>(yChange) != static_cast<int32_t>(yChange))
                return which + " has a touch out of range";
            t.id = static_cast<int32_t>(idValue);
            lastX += static_cast<uint32_t>(xChange);
            lastY += static_cast<uint32_t>(yChange);
            t.x = std::bit_cast<float>(lastX);
            t.y = std::bit_cast<float>(lastY);
            // Any change of the bits can be stored, so the sum may land on the pattern of a NaN or
            // an infinity.
            if (!std::isfinite(t.x) || !std::isfinite(t.y))
                return which + " has a touch out of range";
        }
    }
    if (in.left() != 0) return "the body has bytes after its end";
    return "";
}

}  // namespace

// Each cause here has its opposite in bringsToForeground, as FocusLost has FocusGained. A cause
// that neither list names gives false from both.
bool sendsToBackground(Interruption i) {
    return i == Interruption::FocusLost || i == Interruption::Minimised ||
           i == Interruption::Hidden || i == Interruption::Background;
}

bool bringsToForeground(Interruption i) {
    return i == Interruption::FocusGained || i == Interruption::Restored ||
           i == Interruption::Shown || i == Interruption::Foreground;
}

std::optional<std::string> encodeReplay(const Replay& r) {
    if (!withinCaps(r)) return std::nullopt;
    const std::string body = encodeBody(r);
    if (body.size() > kMaxReplayBodyBytes) return std::nullopt;
    // compressBound gives the worst case, so the output cannot run out of room. compress2 takes
    // packedSize as the room there is and leaves the bytes used in it, hence the resize below.
    uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return std::nullopt;
    packed.resize(packedSize);

    Writer w;
    for (char c : kReplayMagic) w.byte(static_cast<uint8_t>(c));
    w.fixed(kReplayFormat, 2);
    w.text(r.gameVersion);
    w.fixed(r.seed, 8);
    w.fixed(static_cast<uint32_t>(r.score), 4);
    w.fixed(r.frames.size(), 4);
    w.fixed(r.events.size(), 4);
    w.fixed(body.size(), 4);
    w.fixed(packed.size(), 4);
    // This is the writer's own buffer: the packed bytes appended here are followed by the CRC that
    // w.fixed adds later. The CRC is taken before that, as it must not cover itself.
    std::string& out = w.bytes();
    out += packed;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data()),
                            static_cast<uInt>(out.size()));
    w.fixed(crc, 4);
    if (out.size() > kMaxReplayFileBytes) return std::nullopt;
    return std::move(out);
}

ReplayReadResult decodeReplay(const uint8_t* data, size_t size) {
    if (size < kFixedHeaderBytes + kCrcBytes || std::memcmp(data, kReplayMagic, 4) != 0)
        return damaged("not a replay file");
    if (size > kMaxReplayFileBytes) return damaged("larger than any replay can be");
    // Every format ends with the CRC-32 of all before it, so damage is told apart from a
    // format this build does not know.
    const size_t covered = size - kCrcBytes;
    uint64_t stored;
    Reader tail(data + covered, kCrcBytes);
    tail.fixed(stored, 4);
    if (crc32(0L, data, static_cast<uInt>(covered)) != stored)
        return damaged("the checksum does not match: the file is damaged or was changed");

    Reader in(data, covered);
    // The magic is known to match and is read again just to step past it. The version is read
    // before the format is judged because it is reported for other formats too, so a later format
    // has to keep these fields where they are.
    uint64_t magic = 0, format = 0;
    std::string version;
    if (!in.fixed(magic, 4) || !in.fixed(format, 2) || !in.text(version, kMaxVersionLength))
        return damaged("the game version is unreadable");
    if (format != kReplayFormat) {
        ReplayReadResult r;
        r.status = ReplayReadStatus::OtherFormat;
        r.recordedVersion = version;
        r.reason = "written in replay format " + std::to_string(format) + ", this build reads " +
                   std::to_string(kReplayFormat);
        return r;
    }
    ReplayReadResult result;
    result.recordedVersion = version;
    Replay& rp = result.replay;
    rp.gameVersion = version;
    uint64_t seed, score, frames, events, bodySize, packedSize;
    if (!in.fixed(seed, 8) || !in.fixed(score, 4) || !in.fixed(frames, 4) ||
        !in.fixed(events, 4) || !in.fixed(bodySize, 4) || !in.fixed(packedSize, 4))
        return damaged("the header ends early");
    if (frames == 0 || frames > kMaxReplayFrames) return damaged("the frame count is out of range");
    if (events > kMaxReplayEvents) return damaged("the event count is out of range");
    if (bodySize > kMaxReplayBodyBytes) return damaged("the body is larger than any replay's");
    if (packedSize != in.left()) return damaged("the packed body's size does not match the file");
    // Deflate packs at most about a thousand to one: a larger claim is refused before anything
    // is set aside for it.
    if (bodySize > packedSize * kMaxPackingRatio)
        return damaged("the packed body does not unpack to its declared size");
    rp.seed = seed;
    rp.score = static_cast<int32_t>(static_cast<uint32_t>(score));
    std::string body;
    // What is covered less what is left is how far the header reached, which is where the packed
    // body starts.
    if (!inflateExactly(data + (covered - in.left()), in.left(), bodySize, body))
        return damaged("the packed body does not unpack to its declared size");
    Reader bodyIn(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    if (std::string why = decodeBody(bodyIn, rp, static_cast<uint32_t>(frames),
                                     static_cast<uint32_t>(events));
        !why.empty())
        return damaged(why);
    result.status = ReplayReadStatus::Ok;
    return result;
}

ReplayReadResult readReplayFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return damaged("cannot be read");
    // Read in pieces, never past the cap: the file may be anything, a pipe included.
    std::string bytes;
    char piece[64 * 1024];
    // The size is tested before each read, so an endless input is given up within one piece of the
    // cap, far enough for the check below to notice.
    while (bytes.size() <= kMaxReplayFileBytes) {
        in.read(piece, sizeof piece);
        // A short last piece fails the stream yet still counts: gcount says how much arrived, and
        // it is appended before the loop ends.
        bytes.append(piece, static_cast<size_t>(in.gcount()));
        if (!in) break;
    }
    if (in.bad()) return damaged("cannot be read");
    if (bytes.size() > kMaxReplayFileBytes) return damaged("larger than any replay can be");
    return decodeReplay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace zabolin
