#include "app/game_recorder.h"

#include "app/common_item.h"
#include "app/play_log.h"
#include "app/settings_keys.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/host.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "replay/replay_codec.h"

namespace zabolin {
namespace {

ReplayEventKind kindOf(zb::TouchPhase p) {
    static constexpr ReplayEventKind kKinds[] = {
        ReplayEventKind::TouchesBegan, ReplayEventKind::TouchesMoved,
        ReplayEventKind::TouchesEnded, ReplayEventKind::TouchesCancelled};
    return kKinds[static_cast<size_t>(p)];
}

// What the window said, in the recording's terms; a lifecycle driven some other way is noted as
// a plain trip to the background or back.
Interruption interruptionOf(bool toBackground, zb::LifecycleCause c) {
    static constexpr Interruption kCauses[] = {
        Interruption::Background, Interruption::FocusLost, Interruption::FocusGained,
        Interruption::Minimised,  Interruption::Restored,  Interruption::Hidden,
        Interruption::Shown};
    if (c == zb::LifecycleCause::Other)
        return toBackground ? Interruption::Background : Interruption::Foreground;
    return kCauses[static_cast<size_t>(c)];
}

}  // namespace

GameRecorder::GameRecorder(zb::Director& d, zb::FrameClock& clock, zb::SeedableRandom& random,
                           std::string folder, std::string version)
    : d_(d), clock_(clock), random_(random), folder_(std::move(folder)),
      version_(std::move(version)) {
    d_.events().setTouchObserver([this](zb::TouchPhase p, const std::vector<zb::Touch>& t) {
        touched(p, t);
    });
    PlayLog::shared().setGameBegun([this](int index) { gameBegun(index); });
}

GameRecorder::~GameRecorder() {
    d_.events().setTouchObserver(nullptr);
    PlayLog::shared().setGameBegun(nullptr);
}

// The game scene is being entered, inside the frame whose reading the clock holds. The game's
// random source gets its own seed now, before the game draws anything from it.
void GameRecorder::gameBegun(int index) {
    const zb::Scene* scene = d_.currentScene();
    Replay r;
    r.gameVersion = version_;
    r.seed = random_.reseed();
    r.begun = clock_.now();
    r.designWidth = d_.sceneSize().width;
    r.designHeight = d_.sceneSize().height;
    r.language = d_.host().language();
    game_ = std::move(r);
    gameIndex_ = index;
    sceneToken_ = scene ? scene->token() : 0;
    paused_ = CommonItem::sharedCommonItem()->m_isPaused;
}

void GameRecorder::add(ReplayEvent e) {
    if (game_->events.size() >= kMaxReplayEvents) {
        drop("it has more events than a replay may hold");
        return;
    }
    e.beforeFrame = static_cast<uint32_t>(game_->frames.size());
    game_->events.push_back(std::move(e));
}

void GameRecorder::touched(zb::TouchPhase phase, const std::vector<zb::Touch>& touches) {
    if (!game_ || touches.empty()) return;
    notePause();
    if (!game_) return;
    ReplayEvent e;
    e.kind = kindOf(phase);
    for (const zb::Touch& t : touches) {
        if (e.touches.size() == kMaxTouchesPerEvent) break;  // a mouse and the keys send one
        e.touches.push_back({t.id, t.location.x, t.location.y});
    }
    add(std::move(e));
}

void GameRecorder::interrupted(bool toBackground, zb::LifecycleCause cause) {
    clock_.refresh();
    if (!game_) return;
    notePause();
    if (!game_) return;
    ReplayEvent e;
    e.kind = ReplayEventKind::Interruption;
    e.cause = interruptionOf(toBackground, cause);
    e.now = clock_.now();
    add(std::move(e));
}

// The pause window opening or closing is noted where it is first seen: a replay checks that its
// own comes at the same point.
void GameRecorder::notePause() {
    const bool paused = CommonItem::sharedCommonItem()->m_isPaused;
    if (paused == paused_) return;
    paused_ = paused;
    ReplayEvent e;
    e.kind = ReplayEventKind::Interruption;
    e.cause = paused ? Interruption::Paused : Interruption::Resumed;
    e.now = clock_.now();
    add(std::move(e));
}

void GameRecorder::afterFrame() {
    if (!game_) return;
    const zb::Scene* scene = d_.currentScene();
    const GameRecord* g = PlayLog::shared().game(gameIndex_);
    if (!scene || scene->token() != sceneToken_ || !g) {
        game_.reset();  // left before its end: not a finished game
        return;
    }
    notePause();
    if (!game_) return;
    if (game_->frames.size() >= kMaxReplayFrames) {
        drop("it is longer than a replay may be");
        return;
    }
    game_->frames.push_back({clock_.now(), d_.frameDelta()});
    if (g->finished) finish(g->score);
}

void GameRecorder::drop(const char* why) {
    ZB_LOGW("this game is not recorded: %s", why);
    game_.reset();
}

// Saved now, before the result screen folds the score into the best three and sends it: the
// best game's file is the one a new best's score update is followed by.
void GameRecorder::finish(int32_t score) {
    Replay r = std::move(*game_);
    game_.reset();
    r.score = score;
    const std::optional<std::string> bytes = encodeReplay(r);
    if (!bytes) {
        ZB_LOGE("this game's replay cannot be written: it is over the limits of the file");
        return;
    }
    std::string error;
    const std::optional<std::string> saved = folder_.saveGame(*bytes, error);
    if (!saved) {
        ZB_LOGE("cannot save this game's replay: %s", error.c_str());
        return;
    }
    lastSaved_ = *saved;
    const int32_t storedBest = d_.settings().getInt(keys::kScore1, 0);
    const std::optional<int32_t> bestKept = folder_.bestScore();
    lastWasBest_ = !bestKept || score > *bestKept || score > storedBest;
    if (lastWasBest_ && !folder_.saveBest(*bytes, error))
        ZB_LOGE("cannot save the best game's replay: %s", error.c_str());
}

}  // namespace zabolin
