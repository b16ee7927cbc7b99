// The game itself: cats of four kinds fall into the walled pit, the player draws a chain through
// touching cats of one kind and lets go to clear it, against a 60-second bar, with battles of
// the big cats, the fever and the pause window. One GameScene per game; it is the only child of
// a scene that carries the pit's physics world.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "engine/types.h"
#include "game/game_rules.h"

namespace zb {
class Armature;
class Label;
class Menu;
class Node;
class PhysicsWorld;
class Sprite;
struct Touch;
}  // namespace zb

namespace zabolin {

class GameScene : public zb::Layer {
  public:
    static zb::ScenePtr createScene();
    GameScene();
    ~GameScene() override;

    bool init();
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    void onTouchesBegan(const std::vector<zb::Touch>& touches);
    void onTouchesMoved(const std::vector<zb::Touch>& touches);
    void onTouchesEnded(const std::vector<zb::Touch>& touches);
    void onTouchesCancelled(const std::vector<zb::Touch>& touches);

    // --- the pit ----------------------------------------------------------------------------
    void makeGame();
    void setDropPointXY();
    void createWall();
    void chkDropCnt();
    void createDrop();
    // --- chains -----------------------------------------------------------------------------
    void nekoTap(int mode);
    void chainNekoChk();
    void chainNekoChk2();
    void endTap();
    // --- battles, fever, the end ----------------------------------------------------------------
    void goBattle();
    void goFever();
    void gameOver();
    // --- the pause window
    // -------------------------------------------------------------------------
    void tapStop(zb::Node* sender);
    void stopTap();
    void tapBackGame(zb::Node* sender);
    void tapBackStage(zb::Node* sender);
    void soundPlay(const std::string& path);

    // The cat in slot tag `tag` (1000 + slot), or null.
    zb::Sprite* catByTag(int tag) const;
    // Seconds on the play clock (what the bar measures), for the report and the bot.
    double playElapsed() const;

    // Members, named as the rest of the game knows them.
    double cutinStartSec = 0;
    double cutinPausedAtStart = 0;
    double feverStartSec = 0;
    std::array<zb::Armature*, 4> bonusCats{};
    zb::Sprite* backSprite = nullptr;
    zb::Sprite* fieldBackSprite = nullptr;
    zb::Sprite* fieldFrontSprite = nullptr;
    zb::Sprite* fieldTopSprite = nullptr;
    zb::Armature* denkiAnim = nullptr;
    bool isFever = false;
    bool feverCutIn = false;
    bool feverEnding = false;
    bool feverTimeUp = false;
    double bonusSec = 0;
    zb::Sprite* timeBar = nullptr;
    zb::Label* scoreLabel = nullptr;
    int32_t score = 0;
    int32_t feverCount = 0;
    std::array<zb::Sprite*, rules::kFeverPips> feverPips{};
    bool gameStarted = false;
    bool isGameOver = false;
    bool inBattle = false;
    std::array<int32_t, 4> battleTargets{};
    std::array<zb::Armature*, 4> bigCats{};
    bool isChaining = false;
    int32_t startTag = 0;
    int32_t headTag = 0;
    std::vector<int> markedTags;
    std::vector<int> chainTags;
    std::vector<zb::Sprite*> chainDots, chainBars, chainBarTops;
    std::array<float, rules::kSlotCount> dropX{}, dropY{};
    std::array<int32_t, rules::kSlotCount> freeTags{};
    std::array<int32_t, rules::kSlotCount> nekoKinds{};
    zb::Size visibleSize;
    float bottomMargin = 0;
    bool tallScreen = false;
    zb::Node* pauseWindow = nullptr;
    zb::Menu* resumeMenu = nullptr;
    zb::Menu* titleMenu = nullptr;
    bool isPaused = false;
    bool tapLock = false;

  private:
    struct Clearing;
    zb::Sprite* touchedCat(const zb::Touch& t, int& tag) const;
    int kindOf(int tag) const;
    void preloadMidPlayPictures();
    void readyGo();
    void startPlayClock();
    void markReachable(int fromTag, bool skipChained);
    void setCatImage(int tag, const char* prefix, int kind);
    void applyLink(size_t index, zb::Vec2 from, zb::Vec2 to);
    zb::Vec2 headPosition() const;
    void chainUpkeep();
    void releaseChain();
    zb::Label* popup(const std::string& text, float size, zb::Vec2 at);
    void clearingEffect(const std::shared_ptr<Clearing>& c, bool bonus);
    void bonusFollowUp(int kind, bool allTargetsHit, bool feverStarts);
    void feverStart();
    void feverEndReset();
    void tickClock();
    void tickFeverPips();
    void timeUp();
    void removeAllCats();
    void setCatBodiesEnabled(bool on);
    void setScenery(bool fever);
    void playBigCats(const char* movement);
    void onBackground();
    void onForeground();

    int gameIndex_ = -1;  // this game's entry in the play log
};

}  // namespace zabolin
