// The promotional banner that our score server chooses, shown at the top of tall title and result
// screens: the screen asks for the banner's two addresses, fetches the picture, shows it and opens
// the link when it is touched. Both screens derive from BannerLayer, so each has its own copy of
// the addresses and sends at most one request of each kind. A reply is used only while the
// scene that asked is still running and the scene code is still the screen's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scene.h"

namespace zb {
struct HttpReply;
}

namespace zabolin {

inline constexpr int kBannerTag = 999;
inline constexpr int kBannerZ = 100;
// What a banner picture may be. It comes from wherever the server points, so it is judged from its
// own bytes before anything decodes it, and it is never written to disk.
inline constexpr size_t kMaxBannerBytes = 1024 * 1024;
inline constexpr int kMaxBannerWidth = 960;   // pixels
inline constexpr int kMaxBannerHeight = 400;  // pixels

// Why these bytes are not a banner picture (not a PNG or JPEG by their own header, too large a
// file or too many pixels), or nullopt when they may be decoded.
std::optional<std::string> bannerPictureProblem(std::string_view bytes);

class BannerLayer : public zb::Layer {
  public:
    // Sends the banner-address request; once per screen.
    void execGetHttpRequestGetBannerURL();
    // Keeps both addresses and asks for the picture when both are there and the picture's is a
    // web address. True when the reply was used.
    bool onHttpRequestCompletedGetBannerURL(const zb::HttpReply& reply);
    // Fetches the picture at bannerImageUrl; once per screen.
    void execGetHttpRequestGetBannerIMG();
    // Shows the picture as the banner when it passes bannerPictureProblem and decodes.
    bool onHttpRequestCompletedGetBannerIMG(const zb::HttpReply& reply);
    // The banner touch: when `at` (scene coordinates) is on the banner, plays the button sound,
    // asks the host to open bannerLinkUrl and returns true.
    bool touchBanner(zb::Vec2 at);

    std::string bannerImageUrl;
    std::string bannerLinkUrl;

  protected:
    // `sceneNo`: the scene code while the screen is the one the player is on.
    explicit BannerLayer(int32_t sceneNo) : sceneNo_(sceneNo) {}
    // Called once the banner is on the screen, for a screen that makes room for it.
    virtual void bannerShown(const zb::Node& /*banner*/) {}

  private:
    bool stillOurs() const;

    int32_t sceneNo_;
    bool addressAsked_ = false;
    bool pictureAsked_ = false;
};

}  // namespace zabolin
