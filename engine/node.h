// The node tree: everything on screen is a node owned by its parent through std::shared_ptr;
// scenes and game code keep plain Node* references to nodes the tree owns. A node owns its own
// actions and timers, so removing it (with cleanup) cancels all of them: no callback ever runs
// on a node that has left the tree.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/types.h"

namespace zb {

class Action;
class PhysicsBody;
class Renderer;
class Node;
using NodePtr = std::shared_ptr<Node>;
using ActionPtr = std::unique_ptr<Action>;

inline constexpr int kNoTag = -1;

class Node : public std::enable_shared_from_this<Node> {
  public:
    static std::shared_ptr<Node> create() { return std::make_shared<Node>(); }
    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // --- tree -----------------------------------------------------------------------------
    void addChild(NodePtr child) { addChild(std::move(child), 0, kNoTag); }
    void addChild(NodePtr child, int zOrder) { addChild(std::move(child), zOrder, kNoTag); }
    virtual void addChild(NodePtr child, int zOrder, int tag);
    // cleanup = true cancels the child's actions, timers, listeners and per-frame update.
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    Node* getChildByTag(int tag) const;
    const std::vector<NodePtr>& children() const { return children_; }
    Node* parent() const { return parent_; }
    // Children in drawing order: z-order, then arrival order.
    void sortChildren();

    // --- look and place ----------------------------------------------------------------------
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    int zOrder() const { return zOrder_; }
    void setZOrder(int z);
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    Vec2 position() const { return position_; }
    void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition({x, y}); }
    Vec2 anchor() const { return anchor_; }
    void setAnchor(Vec2 a);
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    float scale() const { return scaleX_; }
    void setScale(float s) { setScaleXY(s, s); }
    void setScaleX(float s) { setScaleXY(s, scaleY_); }
    void setScaleY(float s) { setScaleXY(scaleX_, s); }
    void setScaleXY(float sx, float sy);
    // Clockwise, in degrees.
    float rotation() const { return rotation_; }
    void setRotation(float degrees);
    uint8_t opacity() const { return opacity_; }
    void setOpacity(uint8_t o) { opacity_ = o; }
    Color3 color() const { return color_; }
    void setColor(Color3 c) { color_ = c; }
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }

    // Transform from this node's space to its parent's space.
    Affine localTransform() const;
    Affine worldTransform() const;
    Vec2 convertToNodeSpace(Vec2 world) const;
    Vec2 convertToWorldSpace(Vec2 local) const;
    // Whether a point in world coordinates lies on the content rectangle (edges included).
    bool containsWorldPoint(Vec2 world) const;
    // The content rectangle in the parent's coordinates.
    Rect boundingBox() const;

    // --- running, pausing ------------------------------------------------------------------
    bool isRunning() const { return running_; }
    virtual void onEnter();
    virtual void onExit();
    // Cancels actions, timers, per-frame update and listeners, here and in every descendant.
    virtual void cleanup();
    bool isPaused() const { return paused_; }
    // Stops this node's actions, timers, per-frame update and listeners (not its children's).
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    // The node ticks and hears touches only while running and not paused.
    bool isActive() const { return running_ && !paused_ && !cleanedUp_; }

    // --- actions and timers ---------------------------------------------------------------
    Action* runAction(ActionPtr action);
    void stopAllActions();
    void stopAction(Action* action);
    size_t numberOfRunningActions() const;

    using TimerFn = std::function<void(float)>;
    // interval 0 = every frame; repeat = -1 for ever, else the number of extra runs.
    void schedule(TimerFn fn, float interval, int repeat, float delay, const std::string& key);
    void schedule(TimerFn fn, float interval, const std::string& key) {
        schedule(std::move(fn), interval, -1, 0.0f, key);
    }
    void scheduleOnce(TimerFn fn, float delay, const std::string& key) {
        schedule(std::move(fn), 0.0f, 0, delay, key);
    }
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;

    // Calls update(dt) once every frame while active.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt);

    // --- physics ----------------------------------------------------------------------------
    // The body that moves this node: it joins the physics world of the node's scene while the
    // node runs, and the node follows it after every step. Moving the node moves the body.
    void setPhysicsBody(std::shared_ptr<PhysicsBody> body);
    PhysicsBody* physicsBody() const { return physicsBody_.get(); }

    // --- drawing (reads state, never changes it) ---------------------------------------------
    // Sorts children into drawing order and numbers the nodes front to back; the director calls
    // it once per frame before drawing, and before handing out touches.
    void prepareTree(uint32_t& order);
    // Draws this node and its children; a node that clips (scroll views) overrides it.
    virtual void visit(Renderer& r, const Affine& parentWorld, float parentOpacity,
                       Color3 parentColor) const;
    virtual void draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const;
    // Position in the last drawn frame (front-most = highest); used to rank touch listeners.
    uint32_t drawOrder() const { return drawOrder_; }

    // --- called by the scheduler ------------------------------------------------------------
    void tickActions(float dt);
    void tickTimers(float dt);
    bool hasScheduledWork() const;

    // --- what is alive, over every node (the long-play soak watches these return to a level) --
    static size_t liveCount();
    // Actions being run by some node (a sequence counts once), and timers not yet run out.
    static size_t runningActionCount();
    static size_t timerCount();

  private:
    struct Timer {
        Timer();
        ~Timer();
        Timer(const Timer&) = delete;
        Timer& operator=(const Timer&) = delete;

        std::string key;
        TimerFn fn;
        float interval = 0;
        int repeat = -1;  // remaining extra runs; -1 for ever
        float delay = 0;
        double elapsed = 0;
        bool started = false;
        bool dead = false;
    };
    void registerWithScheduler();
    void dropDeadWork();

    Node* parent_ = nullptr;
    std::vector<NodePtr> children_;
    bool childrenDirty_ = false;
    int tag_ = kNoTag;
    int zOrder_ = 0;
    uint64_t arrival_ = 0;
    std::string name_;

    Vec2 position_;
    Vec2 anchor_{0.0f, 0.0f};
    Size contentSize_;
    float scaleX_ = 1.0f, scaleY_ = 1.0f, rotation_ = 0.0f;
    uint8_t opacity_ = 255;
    Color3 color_ = kWhite;
    bool visible_ = true;

    bool running_ = false;
    bool paused_ = false;
    bool cleanedUp_ = false;
    bool wantsUpdate_ = false;
    bool inScheduler_ = false;
    int ticking_ = 0;
    uint32_t drawOrder_ = 0;

    struct Running {
        Running();
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        ActionPtr action;
        bool cancelled = false;
    };
    // Stable addresses: a callback may stop actions or timers while they are being stepped.
    std::vector<std::unique_ptr<Running>> actions_;
    std::vector<std::unique_ptr<Timer>> timers_;
    std::vector<std::unique_ptr<Running>> graveyard_;
    std::shared_ptr<PhysicsBody> physicsBody_;

    friend class Scheduler;
    friend class PhysicsBody;  // moves the node to its body without moving the body back
};

template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace zb
