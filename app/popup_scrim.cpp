#include "app/popup_scrim.h"

#include <algorithm>

#include "engine/director.h"
#include "engine/sprite.h"

namespace zabolin {

zb::Sprite* addPopupScrim(zb::Node* parent, int windowZ) {
    const zb::Size vs = zb::Director::get()->visibleSize();
    auto scrim = zb::Sprite::create(kPopupScrimPicture);
    scrim->setPosition(vs.width / 2, vs.height / 2);
    scrim->setOpacity(kPopupScrimOpacity);
    // The picture is made for the tallest reference screen; a taller window stretches it.
    const zb::Size ps = scrim->contentSize();
    if (ps.width > 0 && ps.height > 0)
        scrim->setScaleXY(std::max(1.0f, vs.width / ps.width),
                          std::max(1.0f, vs.height / ps.height));
    zb::Sprite* raw = scrim.get();
    parent->addChild(std::move(scrim), windowZ - 1);
    return raw;
}

}  // namespace zabolin
