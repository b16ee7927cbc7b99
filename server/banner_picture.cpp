/*
 * Supplies the banner's PNG bytes in one of two ways: read from a file and checked, or painted in
 * memory and encoded. Painting goes pixel by pixel: drawBannerPicture averages 16 calls of sample,
 * which tries the frame first, then the nearest cat face, then the backdrop, and hands the
 * finished RGB rows to encodePng. The encoder assembles the PNG chunks itself and leaves
 * compression and checksums to zlib. Nothing is kept between calls.
 */
#include "server/banner_picture.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>

namespace zabolin::server {
namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr size_t kSignatureBytes = 8;

struct Rgb {
    float r, g, b;
};

void putBigEndian(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// The length counts the data alone, while the checksum covers the four type letters and the data.
// IEND, with no data, therefore has length 0 but still a checksum.
void chunk(std::string& out, const char* type, const std::string& data) {
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    const auto* bytes = reinterpret_cast<const Bytef*>(typed.data());
    putBigEndian(out, static_cast<uint32_t>(crc32(0L, bytes, static_cast<uInt>(typed.size()))));
}

// ---- The drawing: a few shapes tested per sample -------------------------------------------

constexpr float kBorder = 4.0f;       // pixels of white frame
constexpr float kCorner = 14.0f;      // pixels, radius of the frame's corners
constexpr float kHeadRadius = 30.0f;  // pixels
constexpr float kCatSpacing = 96.0f;  // pixels between face centres
constexpr float kFirstCat = 80.0f;    // pixels, x of the first face
constexpr float kFaceY = 58.0f;       // pixels from the top
constexpr int kSamples = 4;           // per axis and pixel, for smooth edges

constexpr std::array<Rgb, 6> kFur = {{{255, 255, 255},
                                      {58, 58, 58},
                                      {245, 176, 65},
                                      {176, 176, 176},
                                      {255, 224, 178},
                                      {141, 110, 99}}};

bool inCircle(float x, float y, float cx, float cy, float r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// A point is inside when it lies on the same side of all three edges. Either winding works, which
// the mirrored ears in face() need, and a point exactly on an edge counts as inside.
bool inTriangle(float x, float y, float ax, float ay, float bx, float by, float cx, float cy) {
    auto side = [&](float px, float py, float qx, float qy) {
        return (qx - px) * (y - py) - (qy - py) * (x - px);
    };
    const float d1 = side(ax, ay, bx, by), d2 = side(bx, by, cx, cy), d3 = side(cx, cy, ax, ay);
    const bool hasNeg = d1 < 0 || d2 < 0 || d3<0, hasPos = d1> 0 || d2 > 0 || d3 > 0;
    return !(hasNeg && hasPos);
}

// Inside the straight parts the edge distance decides; in the corners the arc does. At (6, 6) the
// arc's centre (14, 14) is 11.3 away, so `outside` is -2.7, which is above -4: white, although the
// nearest edge is 6 pixels off.
bool inFrame(float x, float y) {
    const float w = kBannerWidth, h = kBannerHeight;
    const float dx = std::max({kCorner - x, x - (w - kCorner), 0.0f});
    const float dy = std::max({kCorner - y, y - (h - kCorner), 0.0f});
    const float outside = std::sqrt(dx * dx + dy * dy) - kCorner;  // distance past the corner arc
    const float edge = std::min({x, y, w - x, h - y});
    return outside > -kBorder || edge < kBorder;
}

Rgb face(float x, float y, size_t index, bool& hit) {
    const float cx = kFirstCat + kCatSpacing * static_cast<float>(index), cy = kFaceY;
    const Rgb fur = kFur[index % kFur.size()];
    const bool dark = fur.r < 100;
    hit = true;
    // Eyes and nose lie within the head's circle, so they must be tested before it or the fur
    // would cover them.
    if (inCircle(x, y, cx - 11, cy - 4, 4.5f) || inCircle(x, y, cx + 11, cy - 4, 4.5f))
        return dark ? Rgb{250, 215, 60} : Rgb{50, 40, 40};
    if (inCircle(x, y, cx, cy + 6, 3.5f)) return {240, 120, 140};
    if (inCircle(x, y, cx, cy, kHeadRadius) ||
        inTriangle(x, y, cx - 29, cy - 10, cx - 22, cy - 46, cx - 3, cy - 27) ||
        inTriangle(x, y, cx + 29, cy - 10, cx + 22, cy - 46, cx + 3, cy - 27))
        return fur;
    hit = false;
    return {};
}

Rgb sample(float x, float y) {
    if (inFrame(x, y)) return {255, 255, 255};
    // Rounding finds the closest face: x = 300 gives 2.29, so face 2, centred at 272. The clamp
    // keeps the left margin from turning negative before the cast to size_t. From x = 608 on the
    // result is 6, past the last face, and only the backdrop remains. One face per sample is
    // enough, as a head reaches 30 pixels and the halfway point is 48 away.
    const size_t nearest =
        static_cast<size_t>(std::lround(std::max(0.0f, (x - kFirstCat) / kCatSpacing)));
    if (nearest < kFur.size()) {
        bool hit = false;
        const Rgb c = face(x, y, nearest, hit);
        if (hit) return c;
    }
    const float t = y / kBannerHeight;  // warm orange at the top to pink at the bottom
    return {247 + (244 - 247) * t, 163 + (143 - 163) * t, 92 + (177 - 92) * t};
}

}  // namespace

bool isPng(std::string_view bytes) {
    return bytes.size() > kSignatureBytes &&
           bytes.substr(0, kSignatureBytes) == std::string_view(kSignature, kSignatureBytes);
}

std::optional<std::string> loadBannerPicture(const std::string& path, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot read " + path;
        return std::nullopt;
    }
    std::string bytes;
    char buf[16384];
    // The last, partial block makes read() fail, so gcount() has to be checked too or the file's
    // tail would be lost. Checking the size inside the loop stops an oversized file at most one
    // buffer past the limit.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.append(buf, static_cast<size_t>(in.gcount()));
        if (bytes.size() > kMaxBannerBytes) {
            why = path + " is larger than " + std::to_string(kMaxBannerBytes / 1024) + " KiB";
            return std::nullopt;
        }
    }
    if (!isPng(bytes)) {
        why = path + " is not a PNG file";
        return std::nullopt;
    }
    return bytes;
}

std::string encodePng(int width, int height, const std::vector<uint8_t>& rgb) {
    const size_t row = static_cast<size_t>(width) * 3;
    std::string raw;
    raw.reserve((row + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // filter: none
        raw.append(reinterpret_cast<const char*>(rgb.data()) + row * static_cast<size_t>(y), row);
    }
    // compressBound gives the worst-case size, so the buffer is large enough; compress2 then
    // overwrites packedSize with the real length, to which the string is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
              Z_BEST_COMPRESSION);
    packed.resize(packedSize);

    std::string header;
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header, static_cast<uint32_t>(height));
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    header +=
        std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    std::string png(kSignature, kSignatureBytes);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

std::string drawBannerPicture() {
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(kBannerWidth) * kBannerHeight * 3);
    constexpr float kStep = 1.0f / kSamples;
    for (int y = 0; y < kBannerHeight; ++y) {
        for (int x = 0; x < kBannerWidth; ++x) {
            Rgb sum{0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel on each axis. A
                    // pixel half white (255) and half dark fur (58) averages to 156.5 and is
                    // stored as 157.
                    const Rgb c = sample(x + (sx + 0.5f) * kStep, y + (sy + 0.5f) * kStep);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            constexpr float n = kSamples * kSamples;
            for (const float v : {sum.r / n, sum.g / n, sum.b / n})
                rgb.push_back(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))));
        }
    }
    return encodePng(kBannerWidth, kBannerHeight, rgb);
}

}  // namespace zabolin::server
