// The banner picture: the drawn one is a whole, readable PNG of the banner's size; a given file
// is taken only when it is a PNG of a size the game will download.
#include "server/banner_picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "server_fakes.h"

namespace {
using namespace zabolin::server;
using zbservertest::TempDir;

// Reads the drawn banner back as a PNG decoder would, walking its chunks and unpacking its pixels
// with zlib, and then feeds files to the loader. bigEndian() joins four bytes, highest first, as
// PNG stores its numbers; they go through unsigned char, since a negative char would otherwise
// spread ones over the higher bits. The caller must make sure that four bytes are there from `at`
// on.
uint32_t bigEndian(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

TEST(BannerPicture, TheDrawnOneIsACompletePng) {
    const std::string png = drawBannerPicture();
    ASSERT_TRUE(isPng(png));
    std::vector<std::string> types;
    std::string pixels;
    // The chunks start after the 8-byte signature. Each has 12 bytes besides its data: length,
    // type and checksum, 4 each; the checksum covers type and data but not the length.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = bigEndian(png, at);
        ASSERT_LE(at + 12 + length, png.size());
        const std::string typed = png.substr(at + 4, 4 + length);
        const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), typed.size());
        EXPECT_EQ(bigEndian(png, at + 8 + length), crc) << typed.substr(0, 4);
        types.push_back(typed.substr(0, 4));
        if (types.back() == "IHDR") {
            EXPECT_EQ(bigEndian(typed, 4), static_cast<uint32_t>(kBannerWidth));
            EXPECT_EQ(bigEndian(typed, 8), static_cast<uint32_t>(kBannerHeight));
        }
        if (types.back() == "IDAT") pixels += typed.substr(4);
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // A row is one filter byte and three bytes per pixel. uncompress() takes this as the room
    // available and writes back the size it really filled.
    uLongf size = kBannerHeight * (1 + kBannerWidth * 3);
    std::string raw(size, '\0');
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                         reinterpret_cast<const Bytef*>(pixels.data()), pixels.size()),
              Z_OK);
    EXPECT_EQ(size, static_cast<uLongf>(kBannerHeight * (1 + kBannerWidth * 3)));
    EXPECT_LT(png.size(), kMaxBannerBytes);
}

TEST(BannerPicture, AGivenFileMustBeASmallEnoughPng) {
    TempDir dir;
    const std::string good = dir.file("good.png"), text = dir.file("text.png"),
                      big = dir.file("big.png");
    std::ofstream(good, std::ios::binary) << drawBannerPicture();
    std::ofstream(text) << "not a picture";
    std::ofstream(big, std::ios::binary)
        << drawBannerPicture() << std::string(kMaxBannerBytes, '\0');
    std::string why;
    EXPECT_EQ(loadBannerPicture(good, why), drawBannerPicture());
    for (const std::string& path : {text, big, dir.file("missing.png")}) {
        why.clear();
        EXPECT_FALSE(loadBannerPicture(path, why)) << path;
        // The reason given must name the file that was refused.
        EXPECT_NE(why.find(path), std::string::npos) << why;
    }
}

}  // namespace
