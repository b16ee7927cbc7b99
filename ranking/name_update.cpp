/*
 * Carries a changed player name to the score server and builds small picture and button nodes for
 * the ranking screens. A name passes nameProblem first, then goes out through ServerRequests with
 * the stored id. The reply is parsed, a usable id is written to the settings, and the caller's
 * callback runs last. The check trims its own copy while the request carries the name as given, so
 * trimming is up to the caller.
 */
#include "ranking/name_update.h"

#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "engine/director.h"
#include "engine/menu.h"
#include "engine/settings_store.h"
#include "engine/sprite.h"
#include "ranking/protocol.h"

namespace zabolin {

void sendNameUpdate(zb::Scene* owner, const std::string& name, NameUpdateDone done) {
    zb::Director* d = zb::Director::get();
    if (!d || protocol::nameProblem(name)) {
        done(false);
        return;
    }
    // 0 means no id is stored yet; userId accepts nothing below 1, so no reply can store 0 here.
    const int32_t uid = d->settings().getInt(keys::kRankUid, 0);
    ServerRequests::shared().send(
        protocol::nameUpdateRequest(uid, name), owner, [done](const zb::HttpReply& reply) {
            const protocol::NameUpdateReply r =
                reply.ok ? protocol::parseNameUpdate(reply.body) : protocol::NameUpdateReply{};
            // Only a real id replaces the stored one: a broken reply must never cost the
            // player their place in the ranking.
            if (r.success && r.uid)
                if (zb::Director* dd = zb::Director::get())
                    dd->settings().setInt(keys::kRankUid, *r.uid);
            done(r.success);
            return r.success;
        });
}

zb::Sprite* addCentredPicture(zb::Node* parent, const std::string& picture, int zOrder) {
    const zb::Size vs = zb::Director::get()->visibleSize();
    auto sprite = zb::Sprite::create(picture);
    sprite->setPosition(vs.width / 2, vs.height / 2);
    sprite->setVisible(false);
    // Fetched before the move, which hands the sprite over to the parent.
    zb::Sprite* raw = sprite.get();
    parent->addChild(std::move(sprite), zOrder);
    return raw;
}

zb::MenuItem* addRankingButton(zb::Node* parent, const char* name, const std::string& normal,
                               const std::string& pressed, std::function<void(zb::Node*)> cb,
                               int zOrder) {
    zb::MenuItem* item = zb::addMenuButton(parent, normal, pressed, std::move(cb), zOrder);
    item->setName(name);
    return item;
}

}  // namespace zabolin
