// The pit's cursor, for playing with keys or a pad: a paw ring around one cat that the arrows
// (or the D-pad and stick) move from cat to cat, and a finger that Enter, Space or A put down
// on its cat while held. It is a finger like the mouse's: touch 0 goes down on the cat, moves
// to each cat the cursor goes to and is lifted with the key, through the same touch path, so the
// chain's rules, the score and a recorded game are those of a mouse played the same way.
//
// The ring shows only while the last input was a key or the pad; it follows its cat as it falls
// and, when the cat is cleared or goes out of sight, takes the nearest cat left. The pit owns
// one; the ring is the pit's child.
#pragma once

#include <vector>

#include "engine/event_dispatcher.h"
#include "engine/key_press.h"
#include "engine/types.h"

namespace zb {
class Sprite;
}

namespace zabolin {

class PitLayer;

struct CatSpot {
    int tag = 0;
    zb::Vec2 at;  // centre, pit points
};

// How far off the arrow's line a cat may lie and still be the next one that way.
inline constexpr float kCursorConeDeg = 45.0f;

// The cat a press of `direction` goes to from `from`: among the cats within the cone around the
// direction, the nearest, with distance counted longer the further a cat lies off the line (at
// the cone's edge, twice). `fromTag`'s own cat is never the answer. 0 when none lies that way.
int nearestInDirection(const std::vector<CatSpot>& cats, int fromTag, zb::Vec2 from,
                       zb::Vec2 direction);
// The cat whose centre is nearest `at`, or 0 when there is none.
int nearestTo(const std::vector<CatSpot>& cats, zb::Vec2 at);

class PitCursor {
  public:
    static constexpr const char* kRingName = "pitCursor";
    static constexpr const char* kRingPicture = "back/Cursor.png";

    explicit PitCursor(PitLayer& pit) : pit_(pit) {}

    // An arrow: the first of a run shows the ring, later ones move it (and the finger, if down).
    // False when no cat is in sight.
    bool move(zb::Vec2 direction);
    // The key went down (the finger goes down on the cursor's cat) or up (it is lifted).
    // False when the key did nothing here.
    bool hold(bool down);
    void hide();
    // The finger is taken away without a release: the chain is dropped, not cleared.
    void drop();
    // Per frame: the ring stays on its cat, or on the nearest one when its cat has gone.
    void follow();

    // The cat an arrow that way would take the cursor to now, or 0.
    int wouldGo(zb::Vec2 direction) const;

    bool shown() const { return shown_; }
    bool held() const { return held_; }
    int tag() const { return tag_; }
    // Where touch 0 lands for the cat with `tag`, in view points: its centre, unless a cat of a
    // lower slot covers the centre (boxes of rotated cats overlap), then a point of the cat
    // that only it covers.
    zb::Vec2 touchPoint(int tag) const;

  private:
    std::vector<CatSpot> spots() const;
    bool settle();  // picks a cat when the cursor has none or its cat went; false: no cat
    void show();
    void send(zb::TouchPhase phase, zb::Vec2 at);

    PitLayer& pit_;
    zb::Sprite* ring_ = nullptr;
    int tag_ = 0;
    bool shown_ = false;
    bool held_ = false;
    zb::Vec2 lastAt_{-1, -1};  // pit points of the cursor's cat when last seen
    zb::Vec2 touchStart_, touchLast_;
};

}  // namespace zabolin
