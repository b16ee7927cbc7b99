// The pit and its play, shared by the game and the tutorial: the walls, the cats and their
// physics, drawing a chain by touch, letting go (points, bonus hits on the big cats, the
// clearing effects), the big cats' battle, the meters and the rolling score. GameScene adds the
// clock, the refill, the fever and the pause; Tutoreal adds its script of pages and exercises.
// Each says what it does differently through the few hooks at the bottom.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "engine/types.h"
#include "game/game_rules.h"
#include "game/pit_cursor.h"

namespace zb {
class Armature;
class Label;
class Sprite;
struct Touch;
}  // namespace zb

namespace zabolin {

inline constexpr int kBigCats = 4;

class PitLayer : public zb::Layer {
  public:
    ~PitLayer() override;

    void onExit() override;

    virtual void onTouchesBegan(const std::vector<zb::Touch>& touches) = 0;
    virtual void onTouchesMoved(const std::vector<zb::Touch>& touches);
    virtual void onTouchesEnded(const std::vector<zb::Touch>& touches) = 0;
    // The finger was taken away by an interruption (the window lost its focus, was minimised,
    // or the pointer left it), not lifted: the chain is dropped without being cleared.
    virtual void onTouchesCancelled(const std::vector<zb::Touch>& touches);

    // --- the pit ----------------------------------------------------------------------------
    void makeGame();
    void setDropPointXY();
    void createWall();
    // --- chains -----------------------------------------------------------------------------
    void nekoTap(int mode);
    void chainNekoChk();
    void chainNekoChk2();
    void endTap();
    // --- the big cats -------------------------------------------------------------------------
    void goBattle();
    void soundPlay(const std::string& path);

    // The cat in slot tag `tag` (1000 + slot), or null.
    zb::Sprite* catByTag(int tag) const;
    // The tag of the cat a finger at `p` (pit points) takes, or 0: the first slot, in slot order,
    // whose cat is in sight and whose box holds the point.
    int catTagAt(zb::Vec2 p) const;

    // --- keys and pads: the cursor from cat to cat ---------------------------------------------
    bool cursorMove(zb::Vec2 direction, zb::KeySource from) override;
    bool cursorHold(bool down, zb::KeySource from) override;
    void cursorHide() override;
    void cursorDropped() override;
    const PitCursor& cursor() const { return cursor_; }
    // What the player last played with, when it was a key or a pad; empty after the mouse.
    std::optional<zb::KeySource> playedWith() const { return playedWith_; }
    // The counter's lower edge: a cat whose centre is above it is behind the wood or the sky,
    // out of the player's sight.
    float sightLine() const;
    bool inSight(const zb::Node* cat) const;
    // Halfway between the bottom margin and the big cats' shelf: where the big words stand, over
    // the pit and clear of the big cats on any height.
    float pitMiddle() const;

    // --- what play shows on top of the pit ---------------------------------------------------
    // Names of the passing nodes: the score and time pop-ups, and the clearing's copies, puffs
    // and twinkles (all gone within a second); the brightened picture laid over a chained cat
    // (its child); the chain-length bubble.
    static constexpr const char* kPopupName = "popup";
    static constexpr const char* kPassingName = "passing";
    static constexpr const char* kLitName = "lit";
    static constexpr const char* kBubbleName = "chainBubble";
    // The pictures of the chain's and the clearing's effects, for a scene's preload list.
    static std::vector<std::string> effectPictures();
    // Hides the passing nodes (a pause, the time-up freezes them half-way) or shows them again.
    void showPassingNodes(bool on);

    // What the player is asked to do at this moment, for whoever plays by looking at the
    // screen (the autoplay bot). The tutorial's script asks for one thing at a time: a tap to
    // turn the page, or a chain of at least `fewest` cats; the game asks nothing of the kind.
    struct Prompt {
        enum class Kind { Wait, Tap, Chain };
        Kind kind = Kind::Wait;
        zb::Vec2 at;     // where a tap lands (Tap)
        int fewest = 1;  // cats the chain needs (Chain)
    };
    virtual Prompt prompt() const { return {}; }

    // Members, named as the rest of the game knows them.
    zb::Sprite* backSprite = nullptr;
    zb::Sprite* fieldBackSprite = nullptr;
    zb::Sprite* fieldFrontSprite = nullptr;
    zb::Sprite* fieldTopSprite = nullptr;
    zb::Sprite* timeBar = nullptr;
    zb::Label* scoreLabel = nullptr;
    int32_t scoreShown = 0;  // what scoreLabel reads, grouped like every score in the game
    int32_t score = 0;
    int32_t feverCount = 0;
    std::array<zb::Sprite*, rules::kFeverPips> feverPips{};
    bool inBattle = false;
    std::array<int32_t, kBigCats> battleTargets{};
    std::array<zb::Armature*, kBigCats> bigCats{};
    bool isChaining = false;
    int32_t startTag = 0;
    int32_t headTag = 0;
    std::vector<int> markedTags;
    std::vector<int> chainTags;
    std::vector<zb::Sprite*> chainDots, chainBars, chainBarTops;
    std::array<float, rules::kSlotCount> dropX{}, dropY{};
    std::array<int32_t, rules::kSlotCount> nekoKinds{};
    zb::Size visibleSize;
    float bottomMargin = 0;
    bool tallScreen = false;

  protected:
    // The five animation files both scenes load first: the big cats and the clearing burst.
    static const std::vector<const char*>& pitAnimationFiles();

    // What a release came to, worked out step by step and carried by its delayed calls.
    struct Release {
        int n = 0;     // cats in the chain
        int kind = 0;  // the head's kind
        int32_t points = 0;
        int creditSec = 0;
        bool bonusHit = false;
        bool allTargetsHit = false;  // the hit struck the battle's last big cat
        bool feverStarts = false;    // the hit was the tenth
        int hidden = 0;              // cats seen out of sight while chained
    };

    explicit PitLayer(float meterBackLeft) : meterBackLeft_(meterBackLeft) {}
    // Creation: the visible size, the screen class, the touch listener, the pit's animations
    // and the play state of an empty pit.
    void initPit();
    // Entering: the physics of the pit, the layout, the spawn points and the walls.
    void enterPit();

    // A cat of `kind` into slot `slot`, falling from spawn point `point` with a kick towards
    // the middle.
    void dropCat(int slot, int kind, int point);
    // Every cat in play out of the pit; their slots are empty. Cats being cleared (tags 800 +
    // slot) are left to finish.
    void removeAllCats();
    int kindOf(int tag) const;

    // Touch down on a cat: starts the chain; false when no touch of the event hit a cat.
    bool startChain(const std::vector<zb::Touch>& touches);
    // The finger moves: the cat under it joins the chain, or the head comes off.
    void moveChain(const std::vector<zb::Touch>& touches);
    // Per frame while chaining: the drawing follows the cats, and the marks are redone.
    void chainUpkeep();
    // Letting go: scores the chain, freezes its cats and schedules their clearing.
    void releaseChain();
    // Per frame: the score label counts up towards the score.
    void rollScoreLabel();
    // A pop-up that rises from `at` and goes, kept whole on screen under the meters.
    zb::Label* popup(const std::string& text, float size, zb::Vec2 at);
    zb::Label* popup(const std::string& text, const char* font, float size, zb::Color3 outline,
                     zb::Vec2 at);
    // The word a bonus hit shows, in the player's language, and its face.
    static std::string bonusWord();
    static const char* bonusWordFont();

    // A chain of three or more of a pulling big cat's kind.
    bool hitsBigCat(const Release& r) const;
    // One more pip on the meter, and the big cat of the chain's kind is struck.
    void countBonusHit(Release& r);

    // --- what the game and the tutorial do differently ----------------------------------------
    // Nodes placed between the big cats and the meters (the game's fever animations).
    virtual void addFeverNodes() {}
    // Nodes placed last, over the rest (the pause button, the tutorial's pages).
    virtual void addControls() {}
    // Decides the bonus hit and any time credit before the points are counted.
    virtual void judgeRelease(Release& r);
    // Whether the cleared cats stay as invisible bodies until they all go together, or each
    // goes as soon as its effect has played (the fever).
    virtual bool clearsTogether() const { return true; }
    // The release is set up, just before the chain's drawing goes.
    virtual void chainReleased(const Release&) {}
    // The struck big cat is back to normal, 0.9 s after its strike.
    virtual void bonusStrikeOver(const Release&) {}
    // Whether the cursor takes the keys now (not behind the pause window, not over a page).
    virtual bool cursorAllowed() const { return true; }
    // Whether the keys stay the cursor's when it has no cat to go to: the game's screen is all
    // pit, while the tutorial's Enter turns its pages then.
    virtual bool cursorOwnsKeys() const { return false; }

  private:
    struct Clearing;
    zb::Sprite* touchedCat(const zb::Touch& t, int& tag) const;
    void markReachable(int fromTag, bool skipChained);
    void setCatImage(int tag, const char* prefix, int kind);
    void applyLink(size_t index, zb::Vec2 from, zb::Vec2 to);
    zb::Vec2 headPosition() const;
    void freezeAndClear(const Release& r);
    void clearingEffect(const std::shared_ptr<Clearing>& c, bool bonus);
    // The cleared cat swells and pops, throwing puffs and twinkles of its own colour, and
    // spins away to `into` at `endScale` with its copy.
    void popCat(zb::Vec2 at, float rotation, int kind, int index, zb::Vec2 into, float endScale);
    // A brightened picture of the cat laid over it as its child, so it follows every move.
    void light(zb::Sprite* cat, int kind);
    static void unlight(zb::Node* cat);
    // The bubble beside the head that counts the chain's cats.
    void countChain(bool grew);
    void placeChainBubble();
    void bonusFollowUp(const Release& r);
    // Remembers the chained cats that are out of sight now (for the play log).
    void noteHiddenChained();
    void playBigCats(const char* movement);

    const float meterBackLeft_;  // points from the time frame's centre to its meter's
    float hudBottom_ = 0;        // the meters' lower edge: pop-ups stay under it
    zb::Sprite* chainBubble_ = nullptr;
    zb::Label* chainCount_ = nullptr;
    std::vector<int> hiddenChained_;  // tags of this chain's cats seen out of sight
    PitCursor cursor_{*this};
    std::optional<zb::KeySource> playedWith_;
};

}  // namespace zabolin
