#include "app/replay_player.h"

#include <thread>

#include "app/common_item.h"
#include "app/game_app.h"
#include "app/play_log.h"
#include "engine/director.h"
#include "engine/event_dispatcher.h"

namespace zabolin {
namespace {
std::optional<ReplaySummary> gActive;
}  // namespace

const ReplaySummary* activeReplay() {
    return gActive ? &*gActive : nullptr;
}

void setActiveReplay(std::optional<ReplaySummary> s) {
    gActive = std::move(s);
}

void ReplayClock::beginFrame() {
    // Past the last frame (a run asked for more frames than were recorded) time stands still.
    if (next_ >= replay_.frames.size()) {
        step_ = 0.0f;
        return;
    }
    reading_ = replay_.frames[next_].now;
    step_ = replay_.frames[next_].dt;
    ++next_;
}

ReplayPlayer::ReplayPlayer(const Replay& r, ReplayClock& clock, bool paced, LiveScore liveScore)
    : replay_(r), clock_(clock), paced_(paced), liveScore_(std::move(liveScore)) {}

void ReplayPlayer::start(zb::Director& d) {
    startedAt_ = std::chrono::steady_clock::now();
    feed(d, 0);
}

bool ReplayPlayer::afterFrame(zb::Director& d) {
    if (over_) return false;
    framesDone_ = static_cast<uint32_t>(clock_.framesBegun());
    const std::optional<int32_t> score = liveScore_();
    if (score) lastScore_ = *score;
    const auto& games = PlayLog::shared().games();
    const bool gameOver = !score || (!games.empty() && games.back().finished);
    if (gameOver || framesDone_ >= replay_.frames.size()) {
        over_ = true;
        return false;
    }
    feed(d, framesDone_);
    // A recorded frame always ran with the game going; one due while it is stopped means the
    // recording and the game no longer agree.
    if (!d.isAnimating()) {
        if (!diverged_) diverged_ = framesDone_;
        over_ = true;
        return false;
    }
    if (paced_) pace(framesDone_);
    return true;
}

// Frame `frame` is begun when the time steps before it and its own have passed on the real
// clock, so frames are shown at the pace their time steps give: time spent away from the game (the
// window in the background) is not waited out again.
void ReplayPlayer::pace(uint32_t frame) {
    gameSeconds_ += replay_.frames[frame].dt;
    const auto due = startedAt_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(gameSeconds_));
    std::this_thread::sleep_until(due);
}

void ReplayPlayer::feed(zb::Director& d, uint32_t beforeFrame) {
    while (nextEvent_ < replay_.events.size() &&
           replay_.events[nextEvent_].beforeFrame == beforeFrame) {
        const ReplayEvent& e = replay_.events[nextEvent_++];
        if (e.kind == ReplayEventKind::Interruption)
            interrupt(d, e);
        else
            touch(d, e);
    }
}

// Each touch carries where it was last and where it began, as the window's touches do.
void ReplayPlayer::touch(zb::Director& d, const ReplayEvent& e) {
    std::vector<zb::Touch> touches;
    for (const ReplayTouch& t : e.touches) {
        const zb::Vec2 at{t.x, t.y};
        TouchTrack& track = tracks_[t.id];
        if (e.kind == ReplayEventKind::TouchesBegan) track = {at, at};
        touches.push_back(zb::Touch{t.id, at, track.last, track.start});
        track.last = at;
    }
    zb::EventDispatcher& ev = d.events();
    switch (e.kind) {
        case ReplayEventKind::TouchesBegan:
            ev.touchesBegan(touches);
            break;
        case ReplayEventKind::TouchesMoved:
            ev.touchesMoved(touches);
            break;
        case ReplayEventKind::TouchesEnded:
            ev.touchesEnded(touches);
            break;
        case ReplayEventKind::TouchesCancelled:
        case ReplayEventKind::Interruption:
            ev.touchesCancelled(touches);
            break;
    }
}

void ReplayPlayer::interrupt(zb::Director& d, const ReplayEvent& e) {
    if (e.cause == Interruption::Paused || e.cause == Interruption::Resumed) {
        const bool paused = CommonItem::sharedCommonItem()->m_isPaused;
        if (paused != (e.cause == Interruption::Paused) && !diverged_) diverged_ = e.beforeFrame;
        return;
    }
    clock_.setReading(e.now);
    if (sendsToBackground(e.cause))
        enterBackgroundSequence(d);
    else if (bringsToForeground(e.cause))
        enterForegroundSequence(d);
}

ReplaySummary ReplayPlayer::summary() const {
    ReplaySummary s;
    s.recordedScore = replay_.score;
    s.version = replay_.gameVersion;
    s.frames = static_cast<uint32_t>(clock_.framesBegun());
    s.divergedBefore = diverged_;
    const auto& games = PlayLog::shared().games();
    s.finished = !games.empty() && games.back().finished;
    s.score = s.finished ? games.back().score : liveScore_().value_or(lastScore_);
    return s;
}

}  // namespace zabolin
