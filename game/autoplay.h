// The bot behind --autoplay: it plays a game the way a person would, through the same touch
// path as the mouse. It looks at the pit, picks a chain of touching cats of one kind (often
// long, and of a pulling big cat's kind when a battle runs), presses on its first cat, drags
// over the others at a human pace and lets go. On the title it presses start (after its first
// game, now and then the ranking, whose list it reads and closes); on the result screen it
// reads the score for a moment and presses retry (now and then the title button), so a long run
// plays game after game. Once a game, some eight seconds in, it takes a short break
// through the pause button and the resume button. In the tutorial it reads each page before
// it taps it and plays each exercise with the cats asked for, once with too short a chain.
//
// In a game it may instead play as a player on keys or a pad does: it steers the pit's cursor
// with the arrows from cat to cat, holds Enter (or A) on the first cat of its chain, steers on
// over the others and lets go; its break is the pause key. Menus and the tutorial stay taps.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/key_press.h"
#include "engine/types.h"

namespace zb {
class Director;
class Random;
struct Touch;
}  // namespace zb

namespace zabolin {

class GameScene;
class PitLayer;

enum class AutoplayInput { Mouse, Keys, Pad };

class Autoplay {
  public:
    // Presses (`down`) or lets go of a key, the way the chosen input sends it.
    using KeyFeed = std::function<void(zb::Key, bool down)>;

    explicit Autoplay(zb::Random& random) : random_(random) {}
    // Plays the game's chains through `feed` (keys or pad) rather than the touch path.
    void playWithKeys(KeyFeed feed) { keys_ = std::move(feed); }
    // Called once per frame, before the frame's work; finds the game scene by itself.
    void tick(zb::Director& d);

  private:
    void plan(GameScene& game);
    void pressMenuButtons(zb::Director& d);
    bool takeABreak(zb::Director& d, GameScene& game);
    std::vector<int> longestChainFrom(PitLayer& game, int startTag, int limit) const;
    zb::Touch touchOn(const PitLayer& pit, zb::Vec2 p) const;
    void pressFirstCat(zb::Director& d, PitLayer& pit);
    void dragOrLetGo(zb::Director& d, PitLayer& pit);
    void followLesson(zb::Director& d, PitLayer& lesson);
    void tapKey(zb::Key k);
    // One arrow towards `targetTag` from the cursor's cat; false when it is there already.
    bool steerTowards(const PitLayer& pit, int targetTag);
    void pressFirstCatByKeys(PitLayer& pit);
    void dragOrLetGoByKeys(PitLayer& pit);
    void pauseButton(zb::Director& d, GameScene& game, const char* name);

    zb::Random& random_;
    std::vector<int> path_;  // tags of the chain being drawn
    size_t next_ = 0;
    int wait_ = 90;                      // frames before the next action
    uint64_t menuScene_ = 0;             // token of the title or result screen looked at
    int menuFrames_ = 0;                 // frames spent looking at it
    int titleVisits_ = 0;                // times the title was shown to the bot
    uint64_t breakTakenIn_ = 0;          // token of the game in which the break was taken
    int breakFrames_ = 0;
    uint64_t lessonScene_ = 0;    // token of the tutorial being played
    bool triedTooShort_ = false;  // its one deliberately short chain was let go
    int lookFrames_ = 0;          // frames spent on what the tutorial asks now
    bool down_ = false;
    zb::Vec2 last_;
    KeyFeed keys_;      // empty: the touch path
    int steerSteps_ = 0;  // arrows pressed towards the cat sought now
};

}  // namespace zabolin
