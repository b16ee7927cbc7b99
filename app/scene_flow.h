// Every change of screen in the game, in one table: what the player did, where it leads, how the
// screen changes (at once, behind the half-second fade-out cover, or by the tiled fade), the
// scene code written, and whether the button sound plays and the music stops.
#pragma once

#include "app/scene_factory.h"

namespace zb {
class Node;
}

namespace zabolin {

enum class FlowEvent {
    LogoFinished,         // the logo animation reported a movement event
    TitleStart,           // start button; tutorial first time, then the game
    TitleRanking,         // ranking button
    TutorialFinished,     // the last tutorial step is over
    GameOver,             // three seconds after time ran out
    PauseBackToTitle,     // title button of the pause window
    ResultTitle,          // title button of the result screen
    ResultRetry,          // retry button of the result screen
    RankingClose,         // close button of the ranking list
    RankingRegister,      // name button of the ranking list before the policy was accepted
    RankingChkReturn,     // return button of the registration screen
    RankingChkRegistered  // a touch on the registration's completion message
};

enum class Change { Immediate, Cover, TiledFade };

struct FlowRow {
    FlowEvent event;
    SceneId to;
    Change how;
    int marker;  // written to m_sceneNo before the change; -1 leaves it alone
    bool buttonSound;
    bool stopMusic;
};

// The row that applies now (the title's start depends on "TUTOFLG").
FlowRow flowRow(FlowEvent event);

// Performs the change from the layer `from` is in. Returns false when the change was refused
// because one is already under way from this scene (a double tap).
bool goToScene(zb::Node* from, FlowEvent event);

// Gets the screen `event` will lead to ready ahead of it (its pictures decoded off the frame
// thread), so that the change itself does not wait for them.
void prepareScene(FlowEvent event);

inline constexpr float kCoverFadeSec = 0.5f;
inline constexpr float kTiledFadeSec = 0.7f;
inline constexpr int kCoverZOrder = 9999;

}  // namespace zabolin
