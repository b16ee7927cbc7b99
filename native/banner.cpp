/*
 * Puts a server-chosen banner on a screen in a chain of two requests: the address reply starts the
 * picture request, and the picture reply builds the sprite. Each reply handler returns false as
 * soon as a check fails, which ends the chain there with no banner shown. The two addresses are
 * kept on the layer between the steps, the link until a touch needs it.
 */
#include "native/banner.h"

#include <vector>

#include "app/common_item.h"
#include "app/server_requests.h"
#include "app/sound.h"
#include "engine/director.h"
#include "engine/host.h"
#include "engine/http_client.h"
#include "engine/log.h"
#include "engine/picture_file.h"
#include "engine/sprite.h"
#include "native/native_launcher.h"
#include "protocol/protocol.h"

namespace zabolin {

// Size is judged before the header is read, and the limits themselves pass: 960x400 is accepted,
// while 961x400 gives "961x400 pixels is larger than 960x400".
std::optional<std::string> bannerPictureProblem(std::string_view bytes) {
    if (bytes.size() > kMaxBannerBytes) return "larger than 1 MiB";
    const std::optional<zb::PictureHeader> header = zb::readPictureHeader(bytes);
    if (!header) return "not a PNG or JPEG picture";
    if (header->width > kMaxBannerWidth || header->height > kMaxBannerHeight)
        return std::to_string(header->width) + "x" + std::to_string(header->height) +
               " pixels is larger than " + std::to_string(kMaxBannerWidth) + "x" +
               std::to_string(kMaxBannerHeight);
    return std::nullopt;
}

// The running scene is checked by the request sender; the scene code is the screen's own check.
bool BannerLayer::stillOurs() const {
    return CommonItem::sharedCommonItem()->m_sceneNo == sceneNo_;
}

void BannerLayer::execGetHttpRequestGetBannerURL() {
    if (addressAsked_) return;
    // Set before sending and not reset here, so a failed or unusable reply is not followed by a
    // second try.
    addressAsked_ = true;
    // The callback holds a plain this, so it depends on the sender checking the scene passed here
    // before calling back.
    ServerRequests::shared().send(
        protocol::bannerAddressRequest(), scene(),
        [this](const zb::HttpReply& reply) { return onHttpRequestCompletedGetBannerURL(reply); });
}

bool BannerLayer::onHttpRequestCompletedGetBannerURL(const zb::HttpReply& reply) {
    if (!stillOurs() || !reply.ok) return false;
    const std::optional<protocol::BannerAddress> banner = protocol::parseBannerAddress(reply.body);
    if (!banner) return false;  // "error", empty, or a field missing
    // Both addresses are stored before the picture's is checked, so a refused picture address
    // still stays in bannerImageUrl.
    bannerImageUrl = banner->picture;
    bannerLinkUrl = banner->link;
    if (!zb::isWebAddress(bannerImageUrl)) {
        ZB_LOGW("banner: not fetching the picture at %s: only web addresses are fetched",
                zb::log::address(bannerImageUrl).c_str());
        return false;
    }
    execGetHttpRequestGetBannerIMG();
    return true;
}

void BannerLayer::execGetHttpRequestGetBannerIMG() {
    if (pictureAsked_) return;
    pictureAsked_ = true;
    ServerRequests::shared().sendAddress(
        bannerImageUrl, scene(),
        [this](const zb::HttpReply& reply) { return onHttpRequestCompletedGetBannerIMG(reply); });
}

bool BannerLayer::onHttpRequestCompletedGetBannerIMG(const zb::HttpReply& reply) {
    // A child already under kBannerTag also ends the step, so a second banner is never stacked on
    // the first.
    if (!stillOurs() || !reply.ok || getChildByTag(kBannerTag)) return false;
    if (const auto problem = bannerPictureProblem(reply.body)) {
        ZB_LOGW("banner: the picture from %s is dropped: %s",
                zb::log::address(bannerImageUrl).c_str(),
                problem->c_str());
        return false;
    }
    zb::Director* d = zb::Director::get();
    zb::TexturePtr picture = d->textures().fromMemory(
        std::vector<unsigned char>(reply.body.begin(), reply.body.end()), "banner");
    if (!picture) return false;  // cut short or broken inside: logged by the decoder
    auto sprite = zb::Sprite::createWithTexture(std::move(picture));
    const zb::Size visible = d->visibleSize();
    // Centred, its top edge on the top of the screen.
    sprite->setPosition(visible.width / 2, visible.height - sprite->contentSize().height / 2);
    const zb::Sprite& shown = *sprite;
    addChild(sprite, kBannerZ, kBannerTag);
    // Called after addChild, so an override can already find the banner by its tag and read its
    // final position.
    bannerShown(shown);
    return true;
}

// Neither tapLock nor an open window stops it: the banner stays touchable.
bool BannerLayer::touchBanner(zb::Vec2 at) {
    zb::Node* banner = getChildByTag(kBannerTag);
    // Until the picture has arrived there is no such child, and the touch is left to the caller.
    if (!banner || !banner->boundingBox().contains(at)) return false;
    soundPlay(kButtonSound);
    // The result is ignored: a touch on the banner counts as taken even if no address was opened.
    NativeLauncher::openURL(bannerLinkUrl);
    return true;
}

}  // namespace zabolin
