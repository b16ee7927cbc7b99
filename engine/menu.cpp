/*
 * Turns touches into button presses. On entering the tree a menu registers as a touch claimer;
 * touchBegan then claims a touch that lands on an item, touchMoved carries the pressed state
 * between items, and touchEnded runs the callback. selected_ is a plain pointer to one of the
 * menu's children, so onExit and the end of a touch both clear it.
 */
#include "engine/menu.h"

#include "engine/director.h"
#include "engine/renderer.h"

namespace zb {

MenuItem::MenuItem() {
    setAnchor({0.5f, 0.5f});
}

std::shared_ptr<MenuItem> MenuItem::create(const std::string& normal, const std::string& pressed,
                                           Callback cb) {
    auto m = std::make_shared<MenuItem>();
    m->setNormalImage(normal);
    m->setPressedImage(pressed);
    m->callback_ = std::move(cb);
    return m;
}

void MenuItem::setNormalImage(const std::string& name) {
    Director* d = Director::get();
    normal_ = d ? d->textures().get(name) : nullptr;
    // The content size is also the touch area, and it follows the normal picture alone. Without a
    // texture it is zero.
    setContentSize(normal_ ? normal_->size() : Size{});
}

void MenuItem::setPressedImage(const std::string& name) {
    Director* d = Director::get();
    pressed_ = d ? d->textures().get(name) : nullptr;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may remove this item or replace its callback, so both the item and a copy of
    // the function are held until the call returns.
    auto keep = weak_from_this().lock();
    Callback cb = callback_;
    cb(this);
}

void MenuItem::draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const {
    const TexturePtr& t = selected_ && pressed_ ? pressed_ : normal_;
    if (t) r.drawTexture(*t, world, opacity, tint);
}

std::shared_ptr<Menu> Menu::create() {
    return std::make_shared<Menu>();
}

std::shared_ptr<Menu> Menu::createWithItem(std::shared_ptr<MenuItem> item) {
    auto m = create();
    m->addChild(std::move(item));
    return m;
}

MenuItem* addMenuButton(Node* parent, const std::string& normal, const std::string& pressed,
                        MenuItem::Callback cb, int zOrder) {
    auto item = MenuItem::create(normal, pressed, std::move(cb));
    MenuItem* raw = item.get();
    parent->addChild(Menu::createWithItem(std::move(item)), zOrder);
    return raw;
}

void Menu::onEnter() {
    Node::onEnter();
    if (EventDispatcher* d = EventDispatcher::current())
        if (listener_ == 0) listener_ = d->addClaimer(this, this);
}

void Menu::onExit() {
    if (EventDispatcher* d = EventDispatcher::current()) d->removeListener(listener_);
    listener_ = 0;
    if (selected_) selected_->unselect();
    selected_ = nullptr;
    activeTouch_ = -1;
    Node::onExit();
}

MenuItem* Menu::itemAt(Vec2 world) const {
    // An item's boundingBox() is in its parent's space, so the point is brought into the menu's
    // space, not the item's.
    const Vec2 local = convertToNodeSpace(world);
    // Front-most first: children are kept in drawing order.
    for (auto it = children().rbegin(); it != children().rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(it->get());
        if (!item || !item->visible() || !item->isEnabled()) continue;
        if (item->boundingBox().contains(local)) return item;
    }
    return nullptr;
}

bool Menu::touchBegan(const Touch& t) {
    if (!enabled_ || activeTouch_ >= 0) return false;
    selected_ = itemAt(t.location);
    if (!selected_) return false;
    selected_->select();
    activeTouch_ = t.id;
    return true;
}

void Menu::touchMoved(const Touch& t) {
    // Sliding off an item releases it, and sliding back or onto another item presses that one.
    MenuItem* now = itemAt(t.location);
    if (now == selected_) return;
    if (selected_) selected_->unselect();
    selected_ = now;
    if (selected_) selected_->select();
}

void Menu::touchEnded(const Touch& t) {
    MenuItem* item = selected_;
    // The touch state is cleared before activate(), because the callback may take this menu out of
    // the tree or start something new.
    selected_ = nullptr;
    activeTouch_ = -1;
    if (!item) return;
    item->unselect();
    if (itemAt(t.location) == item) item->activate();
}

void Menu::touchCancelled(const Touch&) {
    if (selected_) selected_->unselect();
    selected_ = nullptr;
    activeTouch_ = -1;
}

}  // namespace zb
