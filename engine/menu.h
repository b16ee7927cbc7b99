// Buttons: a menu item shows its normal picture, or its pressed picture while a finger is on it,
// and calls back when the finger is lifted over it. A menu holds items and takes every touch
// that begins on one of them, so such touches never reach the scene's touch listeners.
#pragma once

#include <functional>
#include <string>

#include "engine/event_dispatcher.h"
#include "engine/node.h"
#include "engine/texture.h"

namespace zb {

class MenuItem : public Node {
  public:
    using Callback = std::function<void(Node* item)>;
    static std::shared_ptr<MenuItem> create(const std::string& normal, const std::string& pressed,
                                            Callback cb);
    MenuItem();
    void setNormalImage(const std::string& name);
    void setPressedImage(const std::string& name);
    void setCallback(Callback cb) { callback_ = std::move(cb); }
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selected_; }
    void select() { selected_ = true; }
    void unselect() { selected_ = false; }
    void activate();
    void draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const override;

  private:
    TexturePtr normal_, pressed_;
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

// A button on its own: a menu at the origin holding one new item, added to `parent` at `zOrder`.
// Returns the item (owned by the menu) for placing and naming.
MenuItem* addMenuButton(Node* parent, const std::string& normal, const std::string& pressed,
                        MenuItem::Callback cb, int zOrder);

class Menu : public Node, public TouchClaimer {
  public:
    static std::shared_ptr<Menu> create();
    // Convenience: a menu at the origin holding one item.
    static std::shared_ptr<Menu> createWithItem(std::shared_ptr<MenuItem> item);
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }

    void onEnter() override;
    void onExit() override;
    bool touchBegan(const Touch& t) override;
    void touchMoved(const Touch& t) override;
    void touchEnded(const Touch& t) override;
    void touchCancelled(const Touch& t) override;

  private:
    MenuItem* itemAt(Vec2 world) const;
    bool enabled_ = true;
    MenuItem* selected_ = nullptr;
    int activeTouch_ = -1;  // one finger at a time
    ListenerId listener_ = 0;
};

}  // namespace zb
