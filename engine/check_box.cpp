/*
 * Draws a two-picture toggle and turns a press and release inside its bounds into a flip of its
 * state. It registers for touches on entering the scene and withdraws on leaving; a press is
 * remembered between touchBegan and touchEnded.
 */
#include "engine/check_box.h"

#include "engine/director.h"
#include "engine/renderer.h"

namespace zb {

CheckBox::CheckBox() {
    setAnchor({0.5f, 0.5f});
}

std::shared_ptr<CheckBox> CheckBox::create(const std::string& offPicture,
                                           const std::string& onPicture) {
    auto box = std::make_shared<CheckBox>();
    if (Director* d = Director::get()) {
        box->off_ = d->textures().get(offPicture);
        box->on_ = d->textures().get(onPicture);
    }
    // If the "off" picture is absent the "on" picture gives the size; with neither, the box is
    // empty.
    const TexturePtr& sizing = box->off_ ? box->off_ : box->on_;
    box->setContentSize(sizing ? sizing->size() : Size{});
    return box;
}

void CheckBox::onEnter() {
    Node::onEnter();
    if (EventDispatcher* d = EventDispatcher::current())
        if (claim_ == 0) claim_ = d->addClaimer(this, this);
}

void CheckBox::onExit() {
    if (EventDispatcher* d = EventDispatcher::current()) d->removeListener(claim_);
    claim_ = 0;
    // A press cut short by leaving the scene must not count when the box enters again.
    pressed_ = false;
    Node::onExit();
}

bool CheckBox::touchBegan(const Touch& t) {
    if (!enabled_ || !containsWorldPoint(t.location)) return false;
    pressed_ = true;
    return true;
}

void CheckBox::touchEnded(const Touch& t) {
    // The press is cleared before the early returns, so a release outside the box or while
    // disabled ends it too.
    const bool wasPressed = pressed_;
    pressed_ = false;
    if (!wasPressed || !enabled_ || !containsWorldPoint(t.location)) return;
    selected_ = !selected_;
    if (listener_) {
        auto keep = weak_from_this().lock();  // the listener may remove the box
        // A copy is called, because the listener may set another listener and so destroy the
        // function while it runs.
        Listener fn = listener_;
        fn(this, selected_);
    }
}

void CheckBox::touchCancelled(const Touch&) {
    pressed_ = false;
}

void CheckBox::draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const {
    if (off_) r.drawTexture(*off_, world, opacity, tint);
    if (!selected_ || !on_) return;
    // The tick mark is centred on the box whatever its own size.
    const Size box = contentSize(), mark = on_->size();
    // A box 40 wide with a mark 50 wide gives an offset of -5, so a larger mark overhangs equally
    // on both sides.
    const Affine centred{1, 0, 0, 1, (box.width - mark.width) / 2, (box.height - mark.height) / 2};
    r.drawTexture(*on_, world * centred, opacity, tint);
}

}  // namespace zb
