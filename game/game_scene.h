// The game itself: cats of four kinds fall into the walled pit, the player draws a chain through
// touching cats of one kind and lets go to clear it, against a 60-second bar, with battles of
// the big cats, the fever and the pause window. One GameScene per game; it is the only child of
// a scene that carries the pit's physics world.
#pragma once

#include <array>
#include <vector>

#include "game/pit_layer.h"

namespace zb {
class Armature;
class Menu;
class Node;
struct Touch;
}  // namespace zb

namespace zabolin {

class GameScene : public PitLayer {
  public:
    static zb::ScenePtr createScene();
    GameScene();
    ~GameScene() override;

    bool init();
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    void onTouchesBegan(const std::vector<zb::Touch>& touches) override;
    void onTouchesMoved(const std::vector<zb::Touch>& touches) override;
    void onTouchesEnded(const std::vector<zb::Touch>& touches) override;

    // --- the pit ----------------------------------------------------------------------------
    void chkDropCnt();
    void createDrop();
    // --- the fever and the end ------------------------------------------------------------------
    void goFever();
    void gameOver();
    // --- the pause window -------------------------------------------------------------------
    void tapStop(zb::Node* sender);
    void stopTap();
    void tapBackGame(zb::Node* sender);
    void tapBackStage(zb::Node* sender);

    // Seconds on the play clock (what the bar measures), for the report and the bot.
    double playElapsed() const;

    // Members of the game alone; the pit's are PitLayer's.
    double cutinStartSec = 0;
    double cutinPausedAtStart = 0;
    double feverStartSec = 0;
    std::array<zb::Armature*, kBigCats> bonusCats{};
    zb::Armature* denkiAnim = nullptr;
    bool isFever = false;
    bool feverCutIn = false;
    bool feverEnding = false;
    bool feverTimeUp = false;
    double bonusSec = 0;
    bool gameStarted = false;
    bool isGameOver = false;
    std::array<int32_t, rules::kSlotCount> freeTags{};
    zb::Node* pauseScrim = nullptr;  // dims the pit behind the window
    zb::Node* pauseWindow = nullptr;
    zb::Menu* resumeMenu = nullptr;
    zb::Menu* titleMenu = nullptr;
    bool isPaused = false;
    bool tapLock = false;

  protected:
    void addFeverNodes() override;
    void addControls() override;
    void judgeRelease(Release& r) override;
    bool clearsTogether() const override;
    void chainReleased(const Release& r) override;
    void bonusStrikeOver(const Release& r) override;
    bool cursorAllowed() const override { return !isPaused; }
    bool cursorOwnsKeys() const override { return true; }

  private:
    void preloadMidPlayPictures();
    void readyGo();
    void startPlayClock();
    void feverStart();
    void feverEndReset();
    void tickClock();
    void tickFeverPips();
    void timeUp();
    void setCatBodiesEnabled(bool on);
    void setScenery(bool fever);
    void onBackground();
    void onForeground();

    int gameIndex_ = -1;  // this game's entry in the play log
};

}  // namespace zabolin
