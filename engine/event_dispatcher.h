// Touches and custom events. The mouse is touch 0. A touch that begins on a claimer (menus and
// widgets) belongs to it until it ends; all other touches go to every all-at-once listener,
// front-most owner first. Custom events are delivered synchronously, in the order the listeners
// were added. Listeners belong to a node and die with its cleanup.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/types.h"

namespace zb {

class Node;

struct Touch {
    int id = 0;
    Vec2 location;  // design points, origin bottom-left
    Vec2 previous;
    Vec2 start;
};

// A node that takes whole touches: it answers `touchBegan` with true to own the touch.
class TouchClaimer {
  public:
    virtual ~TouchClaimer() = default;
    virtual bool touchBegan(const Touch& t) = 0;
    virtual void touchMoved(const Touch&) {}
    virtual void touchEnded(const Touch&) {}
    virtual void touchCancelled(const Touch& t) { touchEnded(t); }
};

struct TouchHandlers {
    std::function<void(const std::vector<Touch>&)> began, moved, ended, cancelled;
};

using ListenerId = uint64_t;

enum class TouchPhase { Began, Moved, Ended, Cancelled };
// Sees every touch as it comes into the dispatcher, whoever sent it (the window, the keys, the
// bot), before it is routed: what a recorded game keeps.
using TouchObserver = std::function<void(TouchPhase, const std::vector<Touch>&)>;

class EventDispatcher {
  public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;
    static EventDispatcher* current();

    ListenerId addTouchListener(Node* owner, TouchHandlers handlers);
    // `claimer` must be `owner` itself or live as long as it.
    ListenerId addClaimer(Node* owner, TouchClaimer* claimer);
    ListenerId addCustomListener(Node* owner, const std::string& event, std::function<void()> fn);
    void removeListener(ListenerId id);
    void removeListenersFor(Node* owner);
    size_t listenerCount() const;

    void dispatchCustom(const std::string& event);

    void touchesBegan(const std::vector<Touch>& touches);
    void touchesMoved(const std::vector<Touch>& touches);
    void touchesEnded(const std::vector<Touch>& touches);
    void touchesCancelled(const std::vector<Touch>& touches);
    void setTouchObserver(TouchObserver fn) { observer_ = std::move(fn); }
    // While false (a scene transition runs) touches are dropped.
    void setTouchEnabled(bool on) { touchEnabled_ = on; }

  private:
    enum class Kind { AllAtOnce, Claimer, Custom };
    struct Listener {
        ListenerId id = 0;
        Kind kind = Kind::AllAtOnce;
        Node* owner = nullptr;
        TouchHandlers touch;
        TouchClaimer* claimer = nullptr;
        std::string event;
        std::function<void()> fn;
        bool dead = false;
    };
    struct Claim {
        int touchId;
        ListenerId listener;
    };
    enum class Phase { Moved, Ended, Cancelled };

    std::vector<Listener*> touchOrder(Kind kind);
    Listener* find(ListenerId id);
    void routeClaimed(const std::vector<Touch>& touches, Phase phase,
                      std::vector<Touch>& unclaimed);
    void toAllAtOnce(const std::vector<Touch>& touches, Phase phase);
    void compact();

    std::vector<std::unique_ptr<Listener>> listeners_;
    std::vector<Claim> claims_;
    ListenerId nextId_ = 1;
    int dispatching_ = 0;
    bool touchEnabled_ = true;
    TouchObserver observer_;
    EventDispatcher* previous_ = nullptr;
};

}  // namespace zb
