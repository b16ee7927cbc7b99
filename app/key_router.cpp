#include "app/key_router.h"

#include <array>
#include <string>

#include "app/common_item.h"
#include "app/scene_factory.h"
#include "app/sound.h"
#include "engine/director.h"
#include "engine/scroll_view.h"

namespace zabolin {
namespace {

constexpr const char* kPauseButton = "pause";
constexpr const char* kResumeButton = "resume";
constexpr const char* kSoundSwitch = "sound";  // the title's sound picture
// The ways back, in the order Escape looks for them: a window's own before the screen's.
constexpr std::array<const char*, 6> kBackButtons = {"quitCancel", "windowClose", "reviewLater",
                                                     "close",      "back",        "title"};
// Where the focus starts on a screen: what a player most likely wants next.
constexpr std::array<const char*, 5> kStartingButtons = {"quit", "resume", "start", "retry",
                                                         "reviewLater"};
constexpr float kPageShare = 0.8f;  // of the list's height, per Page Up or Down

// The first list the player can scroll now.
zb::ScrollView* listIn(zb::Node* n) {
    if (!n->visible()) return nullptr;
    if (auto* v = dynamic_cast<zb::ScrollView*>(n); v && v->isTouchEnabled() && v->isActive())
        return v;
    for (const zb::NodePtr& c : n->children())
        if (zb::ScrollView* v = listIn(c.get())) return v;
    return nullptr;
}

}  // namespace

KeyRouter::KeyRouter(zb::Director& d) : director_(d), focus_(d) {
    focus_.setTappableNames({kSoundSwitch});
    focus_.setPreferredNames({kStartingButtons.begin(), kStartingButtons.end()});
}

bool KeyRouter::inGame() const {
    const zb::Scene* s = director_.currentScene();
    return s && s->name() == SceneFactory::nameOf(SceneId::Game);
}

template <class Fn>
bool KeyRouter::anyLayer(Fn fn) const {
    zb::Scene* s = director_.currentScene();
    if (!s || s->isTransition()) return false;
    for (const zb::NodePtr& c : s->children())
        if (auto* layer = dynamic_cast<zb::Layer*>(c.get()); layer && fn(*layer)) return true;
    return false;
}

static zb::Vec2 directionOf(zb::Key k) {
    switch (k) {
        case zb::Key::Left:
            return {-1, 0};
        case zb::Key::Right:
            return {1, 0};
        case zb::Key::Up:
            return {0, 1};
        default:
            return {0, -1};
    }
}

bool KeyRouter::keyPressed(const zb::KeyPress& k) {
    using zb::Key;
    // Holding a key down moves the focus on; it never presses a button twice.
    if (k.repeat && k.key != Key::Tab && !zb::isArrow(k.key)) return false;
    if (zb::isArrow(k.key) &&
        anyLayer([&](zb::Layer& l) { return l.cursorMove(directionOf(k.key), k.source); }))
        return true;
    if ((k.key == Key::Enter || k.key == Key::Space) &&
        anyLayer([&](zb::Layer& l) { return l.cursorHold(true, k.source); }))
        return true;
    switch (k.key) {
        case Key::Escape:
            return inGame() ? pauseKey() : backKey();
        case Key::P:
            return inGame() && pauseKey();
        case Key::M:
            soundKey();
            return true;
        case Key::Tab:
            focus_.move(k.shift ? zb::FocusMove::Previous : zb::FocusMove::Next);
            return true;
        case Key::Left:
            focus_.move(zb::FocusMove::Left);
            return true;
        case Key::Right:
            focus_.move(zb::FocusMove::Right);
            return true;
        case Key::Up:
            focus_.move(zb::FocusMove::Up);
            return true;
        case Key::Down:
            focus_.move(zb::FocusMove::Down);
            return true;
        case Key::Enter:
        case Key::Space:
            return pressKey();
        case Key::PageUp:
        case Key::PageDown:
        case Key::Home:
        case Key::End:
            return scrollKey(k.key);
        default:
            return false;
    }
}

void KeyRouter::keyReleased(const zb::KeyPress& k) {
    if (k.key == zb::Key::Enter || k.key == zb::Key::Space)
        anyLayer([&](zb::Layer& l) { return l.cursorHold(false, k.source); });
}

void KeyRouter::pointerPressed() {
    focus_.hideRing();
    pointerMoved();
}

void KeyRouter::pointerMoved() {
    anyLayer([](zb::Layer& l) {
        l.cursorHide();
        return false;
    });
}

// A pad pulled out mid-game stops the game as a lost focus does: the chain it held is dropped,
// then the pause button is pressed (its own rules decide whether the window may open now).
void KeyRouter::padRemoved() {
    anyLayer([](zb::Layer& l) {
        l.cursorDropped();
        return false;
    });
    if (!inGame() || CommonItem::sharedCommonItem()->m_isPaused) return;
    if (zb::Node* button = focus_.target(kPauseButton)) focus_.tap(*button);
}

// The pause button's own rules decide: pressed before go, after time-up, during a cut-in or
// while a chain is drawn, it does nothing, and neither does the key.
bool KeyRouter::pauseKey() {
    zb::Node* button = focus_.target(kResumeButton);
    if (!button) button = focus_.target(kPauseButton);
    if (!button) return false;
    focus_.tap(*button);
    return true;
}

bool KeyRouter::backKey() {
    for (const char* name : kBackButtons)
        if (zb::Node* b = focus_.target(name)) {
            focus_.tap(*b);
            return true;
        }
    // No way back on screen: the screen itself may know what Escape means there.
    zb::Scene* s = director_.currentScene();
    if (!s || s->isTransition()) return false;
    for (const zb::NodePtr& c : s->children())
        if (auto* layer = dynamic_cast<zb::Layer*>(c.get()); layer && layer->backPressed())
            return true;
    return false;
}

void KeyRouter::soundKey() {
    if (zb::Node* icon = focus_.target(kSoundSwitch)) {
        focus_.tap(*icon);  // the title's switch, picture and all
        return;
    }
    switchSoundByKey(inGame() && CommonItem::sharedCommonItem()->m_isPaused);
}

bool KeyRouter::pressKey() {
    if (focus_.press()) return true;
    std::optional<zb::Vec2> at = tapAnywhere_ ? tapAnywhere_(director_) : std::nullopt;
    const zb::Scene* s = director_.currentScene();
    if (!at && s && !s->isTransition() && !s->world()) {
        const zb::Size vs = director_.sceneSize();
        at = zb::Vec2{vs.width / 2, vs.height / 2};
    }
    if (!at) return false;
    zb::tapAt(director_.events(), *at);
    return true;
}

bool KeyRouter::scrollKey(zb::Key k) {
    zb::Scene* s = director_.currentScene();
    zb::ScrollView* list = s ? listIn(s) : nullptr;
    if (!list) return false;
    const float page = list->contentSize().height * kPageShare;
    zb::Vec2 at = list->contentOffset();
    // Further down the list is a higher offset: the container moves up.
    switch (k) {
        case zb::Key::PageUp:
            at.y -= page;
            break;
        case zb::Key::PageDown:
            at.y += page;
            break;
        case zb::Key::Home:
            at.y = list->minOffsetY();
            break;
        default:
            at.y = list->maxOffsetY();
            break;
    }
    list->setContentOffset(at);
    return true;
}

}  // namespace zabolin
