// The tutorial a first-time player is taken through before the first game: the game's pit,
// cats, chains and big cats, with a script of fourteen steps on top that alternates ten
// explanation pages with three short exercises. No clock, no refill, no fever, no pause: the
// cats come from the script alone. It ends by storing "TUTOFLG" = 1 and handing over to the
// game. One Tutoreal per visit; it is the only child of a scene with the pit's physics world.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/pit_layer.h"

namespace zb {
class Label;
}

namespace zb {
class Sprite;
struct Touch;
}  // namespace zb

namespace zabolin {

// One step of the script: what the step does to the page and when, the cats it drops, and for
// the steps that end an exercise, how long the released chain had to be.
struct TutoStep {
    enum class Page { None, Change, Show, Hide };
    struct Drop {
        int kind = 0;
        int count = 0;  // 0: no cats
    };
    Page page = Page::None;
    float pageAfterSec = 0;     // the page's change runs this long after the step
    Drop drop{};                // cats that fall at once
    int fewest = 0;             // a release of fewer cats repeats the exercise (0: not judged)
    Drop again{};               // the exercise's cats, dropped afresh for another try
    float battleAfterSec = -1;  // the big cats start their battle (-1: no battle)
    bool handOver = false;      // the tutorial is over: on to the game
};

inline constexpr int kTutoSteps = 14;
inline constexpr int kTutoPages = 10;
inline constexpr float kRetryWaitSec = 2.0f;  // after a retry, until a cat may be touched

// The script, by step number (`tutoKbn`). Step 0 is reached by entering the scene.
inline constexpr TutoStep kTutoScript[kTutoSteps] = {
    /* 0 */ {.page = TutoStep::Page::Show, .pageAfterSec = 1.5f},
    /* 1 */ {.page = TutoStep::Page::Change},
    /* 2 */ {.page = TutoStep::Page::Change, .pageAfterSec = 1.0f, .drop = {0, 1}},
    /* 3 */ {.page = TutoStep::Page::Hide},
    /* 4 */ {.page = TutoStep::Page::Show, .pageAfterSec = 1.0f, .drop = {0, 2}},
    /* 5 */ {.page = TutoStep::Page::Hide},
    /* 6 */
    {.page = TutoStep::Page::Show,
     .pageAfterSec = 2.0f,
     .fewest = 2,
     .again = {0, 2},
     .battleAfterSec = 1.0f},
    /* 7 */ {.page = TutoStep::Page::Change, .pageAfterSec = 1.0f, .drop = {1, 5}},
    /* 8 */ {.page = TutoStep::Page::Hide},
    /* 9 */ {.page = TutoStep::Page::Show, .pageAfterSec = 2.0f, .fewest = 3, .again = {1, 5}},
    /* 10 */ {.page = TutoStep::Page::Change},
    /* 11 */ {.page = TutoStep::Page::Change},
    /* 12 */ {.page = TutoStep::Page::Change},
    /* 13 */ {.handOver = true},
};

class Tutoreal : public PitLayer {
  public:
    static zb::ScenePtr createScene();
    Tutoreal();
    ~Tutoreal() override;

    bool init();
    void onEnter() override;
    void update(float dt) override;

    void onTouchesBegan(const std::vector<zb::Touch>& touches) override;
    void onTouchesEnded(const std::vector<zb::Touch>& touches) override;

    void tutoKbnJadge();
    void dispTutoSP();
    void nonDispTutoSP();
    void chgTutoSP();
    void createDrop(int kind, int count);

    Prompt prompt() const override;

    // The page picture "back/Gamesetumei/setumei" + page + language digit + ".png".
    static std::string pagePicture(int page, int notJapanese);

    // The tutorial's own members; the pit's are PitLayer's.
    int32_t lastChainCount = 0;
    int32_t tutoKbn = 0;
    int32_t tutoPage = 0;
    bool playWait = true;
    bool pageWait = true;
    int32_t tutoMode = 1;  // 1: a page is up, a tap turns it; 2: an exercise is played
    zb::Sprite* tutoSP = nullptr;
    zb::Sprite* tutoMask = nullptr;

    // The line under the page for a player on keys or a pad, in the page's language; empty
    // when the pad or keys were not what was played with last.
    static std::string keysHint(zb::KeySource from, int notJapanese);

  protected:
    void addControls() override;
    void chainReleased(const Release& r) override;
    // Over a page the keys turn it; the cursor takes them in the exercises.
    bool cursorAllowed() const override { return tutoMode == 2; }

  private:
    void after(float seconds, std::function<void()> fn);
    void turnPage(TutoStep::Page page);
    void retry(const TutoStep& step);

    void showKeysHint();

    int logIndex_ = -1;  // this tutorial's entry in the play log
    zb::Label* keysHint_ = nullptr;  // child of the page
};

}  // namespace zabolin
