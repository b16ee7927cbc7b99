// A vertical scroll view: a frame of a fixed size showing part of a taller container node. A
// finger that begins inside the frame and moves past a small threshold drags the container; on
// release it glides on and slows down, and a container pulled past either end springs back.
// Everything is stepped in the per-frame update, so it follows the director's clock. Children
// are clipped to the frame when drawn.
//
// Touches: the view listens like a scene's all-at-once listener and takes no touch for itself,
// so buttons in front of it (or in its rows) still get theirs and the scene's own touch
// listeners still hear touches over the list. A touch that never moved past the threshold is a
// tap: the tap listener hears it, and the row under it can treat it as a press.
#pragma once

#include <functional>
#include <memory>

#include "engine/event_dispatcher.h"
#include "engine/node.h"

namespace zb {

inline constexpr float kScrollDragThreshold = 8.0f;  // points a finger moves before it drags

class ScrollView : public Node {
  public:
    using TapListener = std::function<void(Vec2 containerPoint)>;

    // The frame's size; the container starts empty, as large as the frame.
    static std::shared_ptr<ScrollView> create(Size viewSize);
    ScrollView();

    // Children added to the view go into the container.
    using Node::addChild;
    void addChild(NodePtr child, int zOrder, int tag) override;
    Node* container() const { return container_.get(); }
    // Replaces the container; its content size is the scrolled area.
    void setContainer(NodePtr container);
    void setInnerSize(Size size);
    Size innerSize() const;

    // The container's position in the frame. y runs from minOffsetY() (the container's top at
    // the frame's top) to maxOffsetY() (its bottom at the frame's bottom); a container shorter
    // than the frame stays with its top at the frame's top. Set offsets are clamped.
    Vec2 contentOffset() const;
    void setContentOffset(Vec2 offset);
    float minOffsetY() const;
    float maxOffsetY() const;

    void setTouchEnabled(bool on) { touchEnabled_ = on; }
    bool isTouchEnabled() const { return touchEnabled_; }
    // A finger is dragging the container.
    bool isDragging() const { return dragging_; }
    // Gliding or springing back after a drag.
    bool isMoving() const;
    void setTapListener(TapListener fn) { onTap_ = std::move(fn); }

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(Renderer& r, const Affine& parentWorld, float parentOpacity,
               Color3 parentColor) const override;

  private:
    bool shownOnScreen() const;
    void began(const std::vector<Touch>& touches);
    void moved(const std::vector<Touch>& touches);
    void ended(const std::vector<Touch>& touches);
    void dragBy(float dy);
    void glide(float dt);
    void springBack(float dt);

    NodePtr container_;
    bool touchEnabled_ = true;
    int finger_ = -1;  // the touch being followed, or -1
    Vec2 start_, last_;
    bool dragging_ = false;
    float movedThisFrame_ = 0;  // points dragged since the last update
    float velocity_ = 0;        // points per second
    ListenerId listener_ = 0;
    TapListener onTap_;
};

}  // namespace zb
