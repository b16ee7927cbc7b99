/*
 * Sends a player's new name to the score server and builds the pictures, the refusal line and the
 * named buttons that go with it. sendNameUpdate first runs its local checks, and only a name that
 * passes them leads to a request; either way the outcome arrives through the `done` callback. The
 * refusal line is made in two steps: addRefusalLine hangs a hidden band and an empty label on the
 * failure picture, and showRefusal later fills and fits them.
 */
#include "ranking/name_update.h"

#include "app/common_item.h"
#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/settings_store.h"
#include "engine/sprite.h"
#include "protocol/protocol.h"

namespace zabolin {

namespace {
// The reason sits in a dark band just under the failure picture, as the share notices do.
constexpr float kRefusalSize = 14;
constexpr float kRefusalGap = 8;          // points between the picture and the band
constexpr float kRefusalBandHeight = 30;  // points
constexpr float kRefusalSideRoom = 12;    // points kept free at each side of the screen
constexpr uint8_t kRefusalBandOpacity = 200;
constexpr const char* kRefusalBand = "back/mask.png";  // a plain dark square, stretched
constexpr const char* kRefusalBandName = "refusal band";
constexpr zb::Color3 kRefusalOutline{138, 100, 74};

// Only picks which refusal text is shown; protocol::nameProblem decides whether the name is
// refused.
bool hasSeparatorOrControl(const std::string& name) {
    return protocol::holdsControl(name) || name.find_first_of(",|#") != std::string::npos;
}
}  // namespace

const char* inPlayersLanguage(const Words& words) {
    return CommonItem::sharedCommonItem()->m_notJapanese == 0 ? words.ja : words.en;
}

std::string rankingPicture(const std::string& base) {
    return CommonItem::sharedCommonItem()->localized(base);
}

void sendNameUpdate(zb::Scene* owner, const std::string& name, NameUpdateDone done) {
    zb::Director* d = zb::Director::get();
    if (!d) {
        done(false, nullptr);
        return;
    }
    // Checked before the name, so that with no server set even a bad name gets the line about the
    // server.
    if (!ServerRequests::shared().online()) {
        done(false, &kOfflineLine);
        return;
    }
    if (protocol::nameProblem(name)) {
        done(false,
             hasSeparatorOrControl(protocol::trim(name)) ? &kNameHasSeparators : &kNameNotAllowed);
        return;
    }
    const int32_t uid = d->settings().getInt(keys::kRankUid, 0);
    ServerRequests::shared().send(
        protocol::nameUpdateRequest(uid, name), owner, [done](const zb::HttpReply& reply) {
            // A failed transfer becomes a default-constructed reply, so both cases share the path
            // below.
            const protocol::NameUpdateReply r =
                reply.ok ? protocol::parseNameUpdate(reply.body) : protocol::NameUpdateReply{};
            // Only a real id replaces the stored one: a broken reply must never cost the
            // player their place in the ranking.
            if (r.success && r.uid)
                if (zb::Director* dd = zb::Director::get())
                    dd->settings().setInt(keys::kRankUid, *r.uid);
            done(r.success, nullptr);
            return r.success;
        });
}

zb::Label* addRefusalLine(zb::Sprite* failPicture) {
    const zb::Size ps = failPicture->contentSize();
    // Negative because the band hangs below the picture's bottom edge: -8 - 30 / 2 = -23 is its
    // middle, and it reaches from -8 to -38.
    const float y = -kRefusalGap - kRefusalBandHeight / 2;
    auto band = zb::Sprite::create(kRefusalBand);
    const zb::Size square = band->contentSize();
    // An empty picture would make the scale below divide by zero.
    if (square.width > 0 && square.height > 0)
        band->setScaleXY(zb::Director::get()->visibleSize().width / square.width,
                         kRefusalBandHeight / square.height);
    band->setPosition(ps.width / 2, y);
    band->setOpacity(kRefusalBandOpacity);
    band->setName(kRefusalBandName);
    band->setVisible(false);
    failPicture->addChild(std::move(band));
    auto line = zb::Label::create("", kRankingFont, kRefusalSize);
    line->setAnchor({0.5f, 0.5f});
    line->setPosition(ps.width / 2, y);
    line->enableOutline(kRefusalOutline, 1.0f);
    line->setName("refusal");
    zb::Label* raw = line.get();
    failPicture->addChild(std::move(line));
    return raw;
}

// `line` must still be a child of the picture addRefusalLine put it on: the band is found by name
// among its siblings.
void showRefusal(zb::Label* line, const Words* why) {
    line->setString(why ? inPlayersLanguage(*why) : "");
    for (const auto& c : line->parent()->children())
        if (c->name() == kRefusalBandName) c->setVisible(why != nullptr);
    // One line across the screen: a long one is made smaller, never wrapped.
    const float room = zb::Director::get()->visibleSize().width - 2 * kRefusalSideRoom;
    const float width = line->contentSize().width;
    line->setScale(width > room ? room / width : 1.0f);
}

// The position is in the parent's coordinates, so the picture is centred only under a parent whose
// origin is the screen's. The parent owns the sprite; the pointer returned does not.
zb::Sprite* addCentredPicture(zb::Node* parent, const std::string& picture, int zOrder) {
    const zb::Size vs = zb::Director::get()->visibleSize();
    auto sprite = zb::Sprite::create(picture);
    sprite->setPosition(vs.width / 2, vs.height / 2);
    sprite->setVisible(false);
    zb::Sprite* raw = sprite.get();
    parent->addChild(std::move(sprite), zOrder);
    return raw;
}

// The item's parent is its menu, which is what a caller removes to take the button away.
zb::MenuItem* addRankingButton(zb::Node* parent, const char* name, const std::string& normal,
                               const std::string& pressed, std::function<void(zb::Node*)> cb,
                               int zOrder) {
    zb::MenuItem* item = zb::addMenuButton(parent, normal, pressed, std::move(cb), zOrder);
    item->setName(name);
    return item;
}

}  // namespace zabolin
