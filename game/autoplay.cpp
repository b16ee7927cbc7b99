#include "game/autoplay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "engine/director.h"
#include "engine/random.h"
#include "engine/sprite.h"
#include "game/game_scene.h"

namespace zabolin {
namespace {
constexpr int kFramesPerCat = 7;  // a quick but human drag
constexpr int kFramesBetweenChains = 18;
// How long a chain the bot is after this time: mostly three to six cats, now and then a long
// one, as people play.
constexpr int kWantedLength[] = {2, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 7, 7, 8, 9, 10};
constexpr int kResultLookFrames = 150;
constexpr int kReviewLookFrames = 90;  // the review window is read, then put off
constexpr int kTitleLookFrames = 90;
constexpr uint32_t kTitleEvery = 3;     // one result in three goes back to the title
constexpr uint32_t kRankingEvery = 3;   // after the first game, one title visit in three
constexpr int kRankingLookFrames = 120; // the list is read once it has come
constexpr int kPageReadFrames = 100;     // a tutorial page is read before it is tapped
constexpr int kExerciseLookFrames = 30;  // the cats of an exercise are looked at first
constexpr double kBreakAfterSec = 8.0;  // on the play clock
constexpr int kFramesPerKey = 1;        // arrows while looking for a cat
constexpr int kMostSteerSteps = 8;      // a cat further than this many arrows is given up
constexpr int kBreakFrames = 120;

zb::Node* findNamed(zb::Node* n, const std::string& name) {
    if (n->name() == name) return n;
    for (const auto& c : n->children())
        if (zb::Node* f = findNamed(c.get(), name)) return f;
    return nullptr;
}

GameScene* findGame(zb::Director& d) {
    zb::Scene* s = d.runningScene();
    if (!s || s->isTransition()) return nullptr;
    for (const auto& c : s->children())
        if (auto* g = dynamic_cast<GameScene*>(c.get())) return g;
    return nullptr;
}

// A scene with the pit that is not the game: the tutorial.
PitLayer* findLesson(zb::Director& d) {
    zb::Scene* s = d.runningScene();
    if (!s || s->isTransition()) return nullptr;
    for (const auto& c : s->children())
        if (auto* p = dynamic_cast<PitLayer*>(c.get()); p && !dynamic_cast<GameScene*>(p)) return p;
    return nullptr;
}

// The bot keeps to cats well in sight, clear of the counter's edge, and lets go of a chain
// that the pile pushes up towards it, before any of it slips behind the wood.
constexpr float kSightClearance = 14.0f;  // points below the counter's edge
bool wellInSight(const PitLayer& pit, const zb::Node* cat) {
    return cat && cat->position().y <= pit.sightLine() - kSightClearance;
}

bool chainSlipping(const PitLayer& pit) {
    return std::any_of(pit.chainTags.begin(), pit.chainTags.end(), [&](int tag) {
        const zb::Sprite* c = pit.catByTag(tag);
        return c && !wellInSight(pit, c);
    });
}

void tapAt(zb::Director& d, zb::Vec2 at) {
    d.events().touchesBegan({zb::Touch{0, at, at, at}});
    d.events().touchesEnded({zb::Touch{0, at, at, at}});
}
}  // namespace

// How far the cursor is from the nearer end of `chain`, in points.
static float cursorDistance(const PitLayer& pit, const std::vector<int>& chain) {
    const zb::Sprite* c = pit.catByTag(pit.cursor().tag());
    if (!c || chain.empty()) return 0;
    float d = std::numeric_limits<float>::max();
    for (int tag : {chain.front(), chain.back()})
        if (const zb::Sprite* end = pit.catByTag(tag))
            d = std::min(d, std::hypot(end->position().x - c->position().x,
                                       end->position().y - c->position().y));
    return d;
}

std::vector<int> Autoplay::longestChainFrom(PitLayer& game, int startTag, int limit) const {
    // Depth-first over same-kind cats within reach, keeping the longest path found.
    const int kind = game.nekoKinds[rules::slotOf(startTag)];
    std::vector<int> best, path{startTag};
    int budget = 4000;  // nodes visited; keeps the search within a frame's worth of work
    auto dfs = [&](auto&& self) -> void {
        if (path.size() > best.size()) best = path;
        if (static_cast<int>(path.size()) >= limit || --budget <= 0) return;
        zb::Sprite* head = game.catByTag(path.back());
        for (int i = 0; i < rules::kSlotCount; ++i) {
            const int tag = rules::kCatTagBase + i;
            if (game.nekoKinds[i] != kind || std::find(path.begin(), path.end(), tag) != path.end())
                continue;
            // Like a player, it chains only cats it can see.
            zb::Sprite* c = game.catByTag(tag);
            if (!c || !head || !wellInSight(game, c)) continue;
            if (!rules::withinReach(c->position().x - head->position().x,
                                    c->position().y - head->position().y))
                continue;
            path.push_back(tag);
            self(self);
            path.pop_back();
        }
    };
    dfs(dfs);
    return best;
}

void Autoplay::plan(GameScene& game) {
    const int limit = kWantedLength[random_.next32() % std::size(kWantedLength)];
    std::vector<int> best;
    int bestScore = -1;
    float bestAway = 0;
    for (int i = 0; i < rules::kSlotCount; ++i) {
        const int tag = rules::kCatTagBase + i;
        if (!wellInSight(game, game.catByTag(tag))) continue;
        std::vector<int> chain = longestChainFrom(game, tag, limit);
        const int kind = game.nekoKinds[i];
        int value = static_cast<int>(chain.size()) * 10;
        if (game.inBattle && kind < 4 && game.battleTargets[kind] == 1 && chain.size() >= 3)
            value += 60;
        // On keys, of chains worth the same the one nearest the cursor: fewer arrows to it.
        const float away = keys_ ? cursorDistance(game, chain) : 0.0f;
        if (value > bestScore || (value == bestScore && away < bestAway)) {
            bestScore = value;
            bestAway = away;
            best = std::move(chain);
        }
    }
    path_ = std::move(best);
    next_ = 0;
    // On keys the chain is drawn from whichever end the cursor is nearer.
    if (keys_ && path_.size() > 1 &&
        cursorDistance(game, {path_.back()}) < cursorDistance(game, {path_.front()}))
        std::reverse(path_.begin(), path_.end());
}

void tapNode(zb::Director& d, zb::Node* button) {
    tapAt(d, button->parent()->convertToWorldSpace(button->position()));
}

// On the title the bot presses start after a moment; on the result screen it puts off the review
// window when one asks, reads the score, then mostly retries and now and then goes back to the
// title.
void Autoplay::pressMenuButtons(zb::Director& d) {
    zb::Scene* s = d.runningScene();
    if (!s || s->isTransition()) return;
    if (s->token() != menuScene_) {
        menuScene_ = s->token();
        menuFrames_ = 0;
    }
    ++menuFrames_;
    if (zb::Node* start = findNamed(s, "start")) {
        if (menuFrames_ != kTitleLookFrames) return;
        // A player who has played looks at the ranking now and then before the next game.
        zb::Node* ranking = findNamed(s, "ranking");
        const bool lookAtRanking =
            ranking && ++titleVisits_ > 1 && random_.next32() % kRankingEvery == 0;
        tapNode(d, lookAtRanking ? ranking : start);
        return;
    }
    // The ranking list: it waits for the list (or its message), reads it, then closes it.
    if (zb::Node* close = findNamed(s, "close")) {
        if (findNamed(s, "loading")) menuFrames_ = 0;
        if (menuFrames_ == kRankingLookFrames) tapNode(d, close);
        return;
    }
    if (zb::Node* later = findNamed(s, "reviewLater")) {
        // The result buttons do nothing while the window is open.
        if (menuFrames_ >= kReviewLookFrames) tapNode(d, later);
        return;
    }
    zb::Node* retry = findNamed(s, "retry");
    if (!retry || menuFrames_ != kResultLookFrames) return;
    zb::Node* title = findNamed(s, "title");
    const bool backToTitle = title && random_.next32() % kTitleEvery == 0;
    tapNode(d, backToTitle ? title : retry);
}

bool Autoplay::takeABreak(zb::Director& d, GameScene& game) {
    // Games are told apart by their scene's token: a new game may be built where the last one was.
    const uint64_t thisGame = game.scene() ? game.scene()->token() : 0;
    if (breakTakenIn_ == thisGame && breakFrames_ == 0) return false;
    if (breakTakenIn_ != thisGame) {
        if (down_ || !game.gameStarted || game.playElapsed() < kBreakAfterSec) return false;
        if (!findNamed(&game, "pause")) return false;
        pauseButton(d, game, "pause");
        if (!game.isPaused) return false;  // not now (a cut-in); try again next frame
        breakTakenIn_ = thisGame;
        breakFrames_ = kBreakFrames;
        return true;
    }
    if (--breakFrames_ > 0) return true;
    pauseButton(d, game, "resume");
    return false;
}

// The pause and resume buttons: tapped, or the pause key (Start on a pad) pressed.
void Autoplay::pauseButton(zb::Director& d, GameScene& game, const char* name) {
    if (keys_) {
        tapKey(zb::Key::P);
        return;
    }
    if (zb::Node* button = findNamed(&game, name)) tapNode(d, button);
}

void Autoplay::tapKey(zb::Key k) {
    keys_(k, true);
    keys_(k, false);
}

bool Autoplay::steerTowards(const PitLayer& pit, int targetTag) {
    const zb::Sprite* target = pit.catByTag(targetTag);
    const zb::Sprite* at = pit.catByTag(pit.cursor().tag());
    if (!pit.cursor().shown() || !at) {
        tapKey(zb::Key::Up);  // the first arrow shows the cursor
        return true;
    }
    if (pit.cursor().tag() == targetTag || !target) return false;
    // The arrow that lands on the cat when one does, else the one that points most its way.
    constexpr std::array<std::pair<zb::Key, zb::Vec2>, 4> arrows = {
        {{zb::Key::Left, {-1, 0}}, {zb::Key::Right, {1, 0}}, {zb::Key::Up, {0, 1}},
         {zb::Key::Down, {0, -1}}}};
    const float dx = target->position().x - at->position().x;
    const float dy = target->position().y - at->position().y;
    zb::Key key = std::abs(dx) >= std::abs(dy) ? (dx < 0 ? zb::Key::Left : zb::Key::Right)
                                               : (dy < 0 ? zb::Key::Down : zb::Key::Up);
    for (const auto& [k, dir] : arrows)
        if (pit.cursor().wouldGo(dir) == targetTag) key = k;
    tapKey(key);
    ++steerSteps_;
    return true;
}

// The cursor is steered to the chain's first cat, then the key goes down on it.
void Autoplay::pressFirstCatByKeys(PitLayer& pit) {
    if (steerSteps_ <= kMostSteerSteps && steerTowards(pit, path_[0])) {
        wait_ = kFramesPerKey;
        return;
    }
    if (pit.cursor().tag() != path_[0]) {
        // The arrows do not get there: the best chain from the cat the cursor is on will do.
        const int at = pit.cursor().tag();
        path_ = pit.catByTag(at) ? longestChainFrom(pit, at, static_cast<int>(path_.size()))
                                 : std::vector<int>{};
        if (path_.empty()) {
            wait_ = 1;
            return;
        }
    }
    keys_(zb::Key::Enter, true);
    down_ = pit.isChaining;
    if (!down_) keys_(zb::Key::Enter, false);
    next_ = 1;
    steerSteps_ = 0;
    wait_ = down_ ? kFramesPerCat : 10;
}

// Steer on to the next cat (the finger follows the cursor); when it cannot be had or the chain
// is done, let go.
void Autoplay::dragOrLetGoByKeys(PitLayer& pit) {
    while (next_ < path_.size() && pit.cursor().tag() == path_[next_]) {
        ++next_;
        steerSteps_ = 0;
    }
    const zb::Sprite* nextCat = next_ < path_.size() ? pit.catByTag(path_[next_]) : nullptr;
    if (nextCat && pit.isChaining && !chainSlipping(pit) && wellInSight(pit, nextCat) &&
        steerSteps_ < kMostSteerSteps) {
        steerTowards(pit, path_[next_]);
        wait_ = pit.cursor().tag() == path_[next_] ? kFramesPerCat : kFramesPerKey;
        return;
    }
    keys_(zb::Key::Enter, false);
    down_ = false;
    path_.clear();
    steerSteps_ = 0;
    wait_ = kFramesBetweenChains + static_cast<int>(random_.next32() % 10);
}

void Autoplay::tick(zb::Director& d) {
    GameScene* game = findGame(d);
    if (!game) {
        if (PitLayer* lesson = findLesson(d)) {
            followLesson(d, *lesson);
            return;
        }
        down_ = false;
        path_.clear();
        wait_ = 30;
        pressMenuButtons(d);
        return;
    }
    menuScene_ = 0;
    if (takeABreak(d, *game)) return;
    if (down_ && chainSlipping(*game)) wait_ = 0;  // let go at once
    if (--wait_ > 0) return;
    if (!down_) {
        if (!game->gameStarted || game->isGameOver || game->isPaused || game->feverCutIn ||
            game->feverEnding) {
            wait_ = 10;
            return;
        }
        if (!keys_ || path_.empty()) {
            plan(*game);
            steerSteps_ = 0;
        }
        if (path_.empty()) {
            wait_ = 10;
            return;
        }
        if (keys_)
            pressFirstCatByKeys(*game);
        else
            pressFirstCat(d, *game);
        return;
    }
    if (keys_)
        dragOrLetGoByKeys(*game);
    else
        dragOrLetGo(d, *game);
}

zb::Touch Autoplay::touchOn(const PitLayer& pit, zb::Vec2 p) const {
    return zb::Touch{0, pit.convertToWorldSpace(p), last_, last_};
}

void Autoplay::pressFirstCat(zb::Director& d, PitLayer& pit) {
    last_ = pit.catByTag(path_[0])->position();
    d.events().touchesBegan({touchOn(pit, last_)});
    down_ = pit.isChaining;
    next_ = 1;
    wait_ = down_ ? kFramesPerCat : 10;
}

// Drag on to the next cat; when it has gone (cleared, fallen) or the chain is done, let go.
void Autoplay::dragOrLetGo(zb::Director& d, PitLayer& pit) {
    zb::Sprite* nextCat = next_ < path_.size() ? pit.catByTag(path_[next_]) : nullptr;
    if (nextCat && pit.isChaining && !chainSlipping(pit) && wellInSight(pit, nextCat)) {
        last_ = nextCat->position();
        d.events().touchesMoved({touchOn(pit, last_)});
        ++next_;
        wait_ = kFramesPerCat;
        return;
    }
    d.events().touchesEnded({touchOn(pit, last_)});
    down_ = false;
    wait_ = kFramesBetweenChains + static_cast<int>(random_.next32() % 10);
}

// The tutorial: each page is read for a while before the tap that turns it, and each exercise
// is played with the cats it asks for. Once, on purpose, the bot lets go of too short a chain,
// as a newcomer would, and sees the exercise come round again.
void Autoplay::followLesson(zb::Director& d, PitLayer& lesson) {
    const uint64_t token = lesson.scene() ? lesson.scene()->token() : 0;
    if (token != lessonScene_) {
        lessonScene_ = token;
        triedTooShort_ = down_ = false;
        lookFrames_ = 0;
    }
    if (down_) {
        if (--wait_ <= 0 || chainSlipping(lesson)) dragOrLetGo(d, lesson);
        return;
    }
    const PitLayer::Prompt asked = lesson.prompt();
    using Kind = PitLayer::Prompt::Kind;
    if (asked.kind == Kind::Wait) {
        lookFrames_ = 0;
        return;
    }
    if (++lookFrames_ < (asked.kind == Kind::Tap ? kPageReadFrames : kExerciseLookFrames)) return;
    if (asked.kind == Kind::Tap) {
        lookFrames_ = 0;
        tapAt(d, asked.at);
        return;
    }
    const bool tooShort = asked.fewest > 1 && !triedTooShort_;
    const int wanted = tooShort ? asked.fewest - 1 : asked.fewest;
    path_.clear();
    for (int i = 0; i < rules::kSlotCount && static_cast<int>(path_.size()) < wanted; ++i) {
        const int tag = rules::kCatTagBase + i;
        if (wellInSight(lesson, lesson.catByTag(tag)))
            path_ = longestChainFrom(lesson, tag, tooShort ? wanted : rules::kSlotCount);
    }
    if (static_cast<int>(path_.size()) < wanted) return;  // the cats are still falling
    lookFrames_ = 0;
    triedTooShort_ = triedTooShort_ || tooShort;
    pressFirstCat(d, lesson);
}

}  // namespace zabolin
