/*
 * Turns an event into one row of a constant table and carries out the change of screen that the
 * row describes. goToScene first refuses if a change is already under way, then updates the shared
 * state, handles the sound, and finally replaces the scene. With a cover, the replacement is the
 * last step of an action on the cover, so it happens after goToScene has returned. Two events have
 * two rows each, and a stored setting or a shared flag picks between them.
 */
#include "app/scene_flow.h"

#include <array>

#include "app/common_item.h"
#include "app/settings_keys.h"
#include "app/sound.h"
#include "engine/action.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "engine/sprite.h"
#include "engine/transition.h"

namespace zabolin {
namespace {
constexpr const char* kCoverPicture = "back/mask.png";
// hasCover recognises a running fade by this name alone, so no other child of a layer may carry
// it.
constexpr const char* kCoverName = "fade-out cover";
constexpr int kUnchanged = -1;

// The title's start goes to the tutorial until it has been played through once; the
// registration's back button goes back to where the player came from.
constexpr std::array<FlowRow, 14> kFlow = {{
    {FlowEvent::LogoFinished, SceneId::Title, Change::Immediate, kUnchanged, false, false},
    {FlowEvent::TitleStart, SceneId::Game, Change::Cover, kSceneStartPressed, true, true},
    {FlowEvent::TitleStart, SceneId::Tutorial, Change::Cover, kSceneStartPressed, true, true},
    {FlowEvent::TitleRanking, SceneId::Ranking, Change::Cover, kSceneResult, true, false},
    {FlowEvent::TutorialFinished, SceneId::Game, Change::Cover, kSceneGameFromTutorialOrRetry, true,
     true},
    {FlowEvent::GameOver, SceneId::Result, Change::Cover, kSceneResult, false, false},
    {FlowEvent::PauseBackToTitle, SceneId::Title, Change::Cover, kSceneTitle, true, false},
    {FlowEvent::ResultTitle, SceneId::Title, Change::Cover, kSceneTitle, true, true},
    {FlowEvent::ResultRetry, SceneId::Game, Change::Cover, kSceneGameFromTutorialOrRetry, true,
     true},
    {FlowEvent::RankingClose, SceneId::Title, Change::TiledFade, kSceneTitle, true, false},
    {FlowEvent::RankingRegister, SceneId::RankingChk, Change::TiledFade, kUnchanged, true, false},
    {FlowEvent::RankingChkReturn, SceneId::Title, Change::TiledFade, kSceneTitle, true, false},
    {FlowEvent::RankingChkReturn, SceneId::Ranking, Change::TiledFade, kSceneResult, true, false},
    {FlowEvent::RankingChkRegistered, SceneId::Ranking, Change::TiledFade, kUnchanged, true, false},
}};

// The search starts at the node itself and gives null for a node that is not attached to a scene.
zb::Scene* sceneOf(zb::Node* n) {
    for (; n; n = n->parent())
        if (auto* s = dynamic_cast<zb::Scene*>(n)) return s;
    return nullptr;
}

// Looks at direct children only, because goToScene adds the cover directly to the node it was
// given.
bool hasCover(zb::Node* n) {
    for (const auto& c : n->children())
        if (c->name() == kCoverName) return true;
    return false;
}
}  // namespace

// Reads state but changes none, so it can be asked ahead of the change. For TitleStart with the
// tutorial not yet done, the Game row gives true != false and is skipped, then the Tutorial row
// gives false != false and is taken. Without a director the tutorial counts as not done.
FlowRow flowRow(FlowEvent event) {
    bool tutorialDone = false;
    if (event == FlowEvent::TitleStart)
        if (zb::Director* d = zb::Director::get())
            tutorialDone = d->settings().getInt(keys::kTutorialFlag, 0) != 0;
    const bool fromRanking = CommonItem::sharedCommonItem()->m_registrationFromRanking;
    for (const FlowRow& r : kFlow) {
        if (r.event != event) continue;
        if (event == FlowEvent::TitleStart && (r.to == SceneId::Game) != tutorialDone) continue;
        if (event == FlowEvent::RankingChkReturn && (r.to == SceneId::Ranking) != fromRanking)
            continue;
        return r;
    }
    // Reached only by an event that no row matches; the first row leads to the title.
    return kFlow.front();
}

bool goToScene(zb::Node* from, FlowEvent event) {
    zb::Director* d = zb::Director::get();
    if (!d || !from) return false;
    // Each test catches another stage of a change: the cover still fading in, a replacement
    // waiting in the director, a layer whose scene is no longer current, and a transition still
    // running. The refusal comes before any side effect, so a second tap writes no marker and
    // plays no sound.
    if (hasCover(from) || d->hasPendingScene() || sceneOf(from) != d->currentScene() ||
        d->runningScene()->isTransition())
        return false;  // a change from this scene is already under way
    // The row must be looked up before the flag below is cleared, since the flag decides where
    // RankingChkReturn leads.
    const FlowRow row = flowRow(event);
    CommonItem* common = CommonItem::sharedCommonItem();
    if (row.marker != kUnchanged) common->m_sceneNo = row.marker;
    // Only the ranking list's name button opens the registration as a step aside from it.
    if (event == FlowEvent::RankingRegister)
        common->m_registrationFromRanking = true;
    else if (event == FlowEvent::RankingChkReturn || event == FlowEvent::RankingChkRegistered)
        common->m_registrationFromRanking = false;
    if (row.buttonSound) soundPlay(kButtonSound);
    if (row.stopMusic) stopMusicIfSoundOn();

    const SceneId to = row.to;
    switch (row.how) {
        case Change::Immediate:
            d->replaceScene(SceneFactory::create(to));
            break;
        case Change::TiledFade:
            // The new scene is built here, before the fade begins, unlike the one behind a cover.
            d->replaceScene(
                zb::TransitionFadeTiles::create(kTiledFadeSec, SceneFactory::create(to)));
            break;
        case Change::Cover: {
            SceneFactory::prepare(to);  // while the cover fades in
            auto cover = zb::Sprite::create(kCoverPicture);
            // The scale is the scene's size over the picture's: a scene 320 wide and a picture 32
            // wide give 10. A picture without a size keeps its own scale, which avoids a division
            // by zero.
            const zb::Size vs = d->sceneSize();
            cover->setName(kCoverName);
            cover->setPosition(vs.width / 2, vs.height / 2);
            // The cover is one flat colour drawn small: stretched, it covers every screen.
            if (const zb::Size cs = cover->contentSize(); cs.width > 0 && cs.height > 0)
                cover->setScaleXY(vs.width / cs.width, vs.height / cs.height);
            cover->setOpacity(0);
            from->addChild(cover, kCoverZOrder);
            // The next scene is built only when the cover is fully in. The tutorial counts as
            // played from that moment: the title's next start goes straight to the game.
            cover->runAction(zb::sequence(zb::fadeIn(kCoverFadeSec), zb::call([to, event] {
                                              // This runs half a second after the tap, so the
                                              // lambda holds copies of the target and the event
                                              // and asks for the director again.
                                              zb::Director* dd = zb::Director::get();
                                              if (!dd) return;
                                              if (event == FlowEvent::TutorialFinished) {
                                                  dd->settings().setInt(keys::kTutorialFlag, 1);
                                                  // The flag is stored before the next scene is built,
                                                  // so code that runs while building it already reads
                                                  // the tutorial as done.
                                                  dd->settings().flush();
                                              }
                                              dd->replaceScene(SceneFactory::create(to));
                                          })));
            break;
        }
    }
    // True means that the change has started, not that it is complete: behind a cover the old
    // scene stays current until the fade ends.
    return true;
}

// A later change by cover prepares its target again, so a preparer has to put up with running
// twice for one change.
void prepareScene(FlowEvent event) {
    SceneFactory::prepare(flowRow(event).to);
}

}  // namespace zabolin
