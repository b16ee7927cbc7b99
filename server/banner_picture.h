// The promotional banner picture the server hands out at portal/banner.png: a PNG file given on
// the command line, or one drawn at start-up (a row of cat faces on a warm band, 640 x 100
// pixels: 320 x 50 points at the game's double pixel density).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zabolin::server {

// Bigger files are refused: the game drops any reply over 1 MiB, and a banner needs far less.
inline constexpr size_t kMaxBannerBytes = 512 * 1024;
inline constexpr int kBannerWidth = 640;   // pixels
inline constexpr int kBannerHeight = 100;  // pixels

bool isPng(std::string_view bytes);
// The file's bytes when it is a PNG of at most kMaxBannerBytes; otherwise nothing and `why`.
std::optional<std::string> loadBannerPicture(const std::string& path, std::string& why);
// 8-bit RGB pixels, row by row, as a PNG file.
std::string encodePng(int width, int height, const std::vector<uint8_t>& rgb);
std::string drawBannerPicture();

}  // namespace zabolin::server
