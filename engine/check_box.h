// A check box: its "off" picture, with the "on" picture drawn over it while ticked. A touch that
// begins and ends on it flips it and tells the listener the new state. It takes its touches as a
// claimer, like a menu, so they never reach the scene's touch listeners.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/event_dispatcher.h"
#include "engine/node.h"
#include "engine/texture.h"

namespace zb {

class CheckBox : public Node, public TouchClaimer {
  public:
    using Listener = std::function<void(CheckBox*, bool selected)>;

    // Centred on its position; its size is the "off" picture's.
    static std::shared_ptr<CheckBox> create(const std::string& offPicture,
                                            const std::string& onPicture);
    CheckBox();

    bool isSelected() const { return selected_; }
    // Sets the state without calling the listener.
    void setSelected(bool on) { selected_ = on; }
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    void setListener(Listener fn) { listener_ = std::move(fn); }

    void onEnter() override;
    void onExit() override;
    bool touchBegan(const Touch& t) override;
    void touchEnded(const Touch& t) override;
    void touchCancelled(const Touch& t) override;
    void draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const override;

  private:
    TexturePtr off_, on_;
    bool selected_ = false;
    bool enabled_ = true;
    bool pressed_ = false;
    Listener listener_;
    ListenerId claim_ = 0;
};

}  // namespace zb
