#include "app/report.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/common_item.h"
#include "app/play_log.h"
#include "app/replay_player.h"
#include "app/run_watch.h"
#include "app/scene_factory.h"
#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "engine/director.h"
#include "engine/engine_counters.h"
#include "engine/keyboard_focus.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/scroll_view.h"
#include "engine/settings_store.h"
#include "engine/sprite.h"

namespace zabolin {
namespace {

// The window, the size the running screen was laid out for, and where that lies in the
// window's pixels (the rest is letterbox).
nlohmann::json windowPart(const zb::Director& d, const zb::WindowInfo& w) {
    // A braced list made up of pairs that begin with a string becomes a JSON object. The design
    // entry holds two plain numbers, so it becomes an array, width first.
    nlohmann::json j = {{"width", w.width},
                        {"height", w.height},
                        {"pixel_width", w.pixelWidth},
                        {"pixel_height", w.pixelHeight},
                        {"fullscreen", w.fullscreen},
                        {"design", {d.sceneSize().width, d.sceneSize().height}}};
    // Without a renderer there is no letterbox to describe, and the viewport key is absent.
    if (const zb::Renderer* r = d.renderer()) {
        const zb::Rect v = r->viewport();
        j["viewport"] = {
            {"x", v.minX()}, {"y", v.minY()}, {"w", v.size.width}, {"h", v.size.height}};
    }
    return j;
}

// Where a design point is in the window, in window units from its top-left (where a pointer
// would press it).
zb::Vec2 inWindow(const zb::Director& d, zb::Vec2 p) {
    const zb::Renderer* r = d.renderer();
    // Without a renderer there is no mapping to pixels, so the design point comes back unchanged.
    if (!r) return p;
    const zb::Vec2 px = r->toPixels(p);
    const auto& w = d.windowInfo();
    // The pixel sizes are divisors below, so zero has to stop here; the point then stays in
    // pixels.
    if (!w || w->pixelWidth <= 0 || w->pixelHeight <= 0) return px;
    // Scales pixels down to window units on a high-density screen: in a window 800 units and 1600
    // pixels wide, pixel 600 becomes 600 * 800 / 1600 = 300.
    return {px.x * w->width / w->pixelWidth, px.y * w->height / w->pixelHeight};
}

// The buttons a key could press now (by name; "" for one without, with where each is in the
// window), and the focused one.
nlohmann::json keyboardPart(const zb::Director& d, const zb::KeyboardFocus& keys) {
    // Made an array explicitly, because a default json value is null and an empty list would be
    // written as null instead of [].
    nlohmann::json buttons = nlohmann::json::array();
    for (const zb::Node* n : keys.targets()) {
        const zb::Size cs = n->contentSize();
        // The middle of the button, taken from its own coordinates to the world and then to the
        // window, so a press there lands inside it.
        const zb::Vec2 at = inWindow(d, n->convertToWorldSpace({cs.width / 2, cs.height / 2}));
        buttons.push_back({{"name", n->name()}, {"x", at.x}, {"y", at.y}});
    }
    const zb::Node* f = keys.focused();
    // A null focus means that no button has it, which keeps that case apart from a focused button
    // with an empty name.
    return {{"buttons", buttons},
            {"focus", f ? nlohmann::json(f->name()) : nlohmann::json()},
            {"ring", keys.ringShown()}};
}

// The world rectangle a node's content covers (the box around its four corners).
zb::Rect worldBox(const zb::Node& n) {
    const zb::Affine world = n.worldTransform();
    const zb::Size s = n.contentSize();
    const zb::Vec2 c[4] = {world.apply({0, 0}), world.apply({s.width, 0}),
                           world.apply({0, s.height}), world.apply({s.width, s.height})};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const zb::Vec2& p : c) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

zb::Rect overlap(const zb::Rect& a, const zb::Rect& b) {
    const float x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const float x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    return {{x0, y0}, {std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)}};
}

// The texts a player can see, walked as the renderer draws: hidden and transparent branches are
// skipped, and so is a label outside the screen or outside the scroll view that clips it.
void collectLabels(const zb::Node& n, float parentOpacity, zb::Rect clip, nlohmann::json& out) {
    if (!n.visible()) return;
    const float opacity = parentOpacity * (n.opacity() / 255.0f);
    if (dynamic_cast<const zb::ScrollView*>(&n)) clip = overlap(clip, worldBox(n));
    // In drawing order even if children came or moved since the last frame sorted them.
    std::vector<zb::NodePtr> kids = n.children();
    std::stable_sort(kids.begin(), kids.end(), [](const zb::NodePtr& a, const zb::NodePtr& b) {
        return a->zOrder() < b->zOrder();
    });
    size_t i = 0;
    for (; i < kids.size() && kids[i]->zOrder() < 0; ++i)
        collectLabels(*kids[i], opacity, clip, out);
    const auto* label = dynamic_cast<const zb::Label*>(&n);
    if (label && !label->string().empty() && opacity > 0 && clip.size.width > 0 &&
        clip.size.height > 0 && worldBox(n).intersects(clip))
        out.push_back(label->string());
    for (; i < kids.size(); ++i) collectLabels(*kids[i], opacity, clip, out);
}

nlohmann::json labelsPart(zb::Director& d, const zb::Node& scene) {
    nlohmann::json labels = nlohmann::json::array();
    collectLabels(scene, 1.0f, {d.visibleOrigin(), d.visibleSize()}, labels);
    return labels;
}

nlohmann::json gameJson(const GameRecord& g) {
    nlohmann::json chains = nlohmann::json::array(), fevers = nlohmann::json::array();
    for (const ChainRecord& c : g.chains)
        chains.push_back({{"n", c.n},
                          {"kind", c.kind},
                          {"points", c.points},
                          {"credit_sec", c.creditSec},
                          {"bonus_hit", c.bonusHit},
                          {"hidden", c.hidden}});
    for (const FeverRecord& f : g.fevers)
        fevers.push_back({{"start_sec", f.startSec}, {"end_sec", f.endSec}});
    return {{"score", g.score}, {"play_sec", g.playSec}, {"chains", chains}, {"fevers", fevers}};
}

nlohmann::json countersJson(const zb::EngineCounters& c) {
    return {{"nodes", c.nodes},
            {"textures", c.textures},
            {"texture_bytes", c.textureBytes},
            {"actions", c.actions},
            {"timers", c.timers},
            {"scheduled_nodes", c.scheduledNodes},
            {"http_pending", c.httpPending},
            {"sounds", c.sounds}};
}

// What the engine holds now and held at the start of every game, with the memory of the
// process, and how often finished HTTP replies made a frame late.
nlohmann::json enginePart(zb::Director& d) {
    const RunWatch& w = RunWatch::shared();
    nlohmann::json starts = nlohmann::json::array();
    for (const GameStart& g : w.gameStarts()) {
        nlohmann::json one = {
            {"frame", g.frame}, {"counters", countersJson(g.counters)}, {"rss_kb", g.rssKb}};
        // The key is absent until the game has ended, whereas a value of -1 means that the memory
        // could not be read then.
        if (g.ended) one["rss_after_kb"] = g.rssAfterKb;
        starts.push_back(one);
    }
    return {{"counters", countersJson(zb::takeEngineCounters(d))},
            {"rss_kb", residentKb()},
            {"game_starts", starts},
            {"frame_budget_ms", kFrameBudgetMs},
            {"http_over_budget_frames", w.httpOverBudgetFrames()},
            {"http_max_ms", w.httpMaxMs()}};
}

// The pit as a player on keys sees it: every cat (tag, kind, centre in pit points) and the
// cursor's ring, when the screen has a pit. Cats carry tags 1000 to 1034; a cat's kind is the
// digit its picture ends in.
nlohmann::json pitPart(const zb::Node& scene) {
    constexpr int kFirstCat = 1000, kLastCat = 1034;
    constexpr const char* kRingName = "pitCursor";
    for (const zb::NodePtr& layer : scene.children()) {
        nlohmann::json cats = nlohmann::json::array(), cursor;
        for (const zb::NodePtr& c : layer->children()) {
            if (c->name() == kRingName)
                cursor = {{"shown", c->visible()}, {"x", c->position().x}, {"y", c->position().y}};
            const auto* cat = dynamic_cast<const zb::Sprite*>(c.get());
            if (!cat || c->tag() < kFirstCat || c->tag() > kLastCat) continue;
            const std::string& pic = cat->textureName();
            const size_t dot = pic.rfind('.');
            const int kind = dot != std::string::npos && dot > 0 ? pic[dot - 1] - '0' : -1;
            cats.push_back({{"tag", c->tag()}, {"kind", kind}, {"x", c->position().x},
                            {"y", c->position().y}});
        }
        if (!cats.empty() || !cursor.is_null()) return {{"cats", cats}, {"cursor", cursor}};
    }
    return nullptr;
}

}  // namespace

std::string buildReport(const zb::Director& cd, const zb::KeyboardFocus* keys) {
    auto& d = const_cast<zb::Director&>(cd);  // the accessors are not const; nothing is changed
    nlohmann::json j;
    j["version"] = 1;
    j["frames"] = d.frames();
    zb::Scene* s = d.currentScene();
    j["scene"] = s ? s->name() : "";
    if (s) j["labels"] = labelsPart(d, *s);
    j["scenes"] = d.scenesEntered();
    j["errors"] = zb::log::errorCount();
    nlohmann::json settings = nlohmann::json::object();
    for (const char* key : keys::kAll) settings[key] = d.settings().getInt(key, 0);
    j["settings"] = settings;
    // Where and why this run's changes could not be saved; absent when everything was.
    if (!d.settings().saving()) j["settings_unsaved"] = d.settings().problem();
    const CommonItem* ci = CommonItem::sharedCommonItem();
    j["common"] = {{"m_lastScore", ci->m_lastScore},
                   {"m_sceneNo", ci->m_sceneNo},
                   {"m_notJapanese", ci->m_notJapanese},
                   {"m_soundOff", ci->m_soundOff},
                   {"m_isPaused", ci->m_isPaused}};
    if (d.windowInfo()) j["window"] = windowPart(d, *d.windowInfo());
    if (keys) j["keyboard"] = keyboardPart(d, *keys);
    if (s)
        if (nlohmann::json pit = pitPart(*s); !pit.is_null()) j["pit"] = pit;
    nlohmann::json games = nlohmann::json::array();
    for (const GameRecord& g : PlayLog::shared().games())
        if (g.finished) games.push_back(gameJson(g));
    // The game under way, as far as it has gone.
    const auto& all = PlayLog::shared().games();
    if (s && s->name() == SceneFactory::nameOf(SceneId::Game) && !all.empty() &&
        !all.back().finished)
        j["playing"] = gameJson(all.back());
    j["games"] = games;
    nlohmann::json tutorials = nlohmann::json::array();
    for (const TutorialRecord& t : PlayLog::shared().tutorials())
        tutorials.push_back({{"steps", t.steps}, {"retries", t.retries}, {"finished", t.finished}});
    j["tutorials"] = tutorials;
    nlohmann::json requests = nlohmann::json::array();
    for (const RequestRecord& r : ServerRequests::shared().records()) {
        nlohmann::json one = {{"request", r.request}, {"reply", fateName(r.fate)}};
        if (r.post) one["method"] = "POST";
        requests.push_back(std::move(one));
    }
    j["requests"] = requests;
    j["engine"] = enginePart(d);
    if (const ReplaySummary* r = activeReplay()) {
        j["replay"] = {{"score", r->score},
                       {"recorded_score", r->recordedScore},
                       {"version", r->version},
                       {"frames", r->frames},
                       {"finished", r->finished}};
        if (r->divergedBefore) j["replay"]["diverged_before_frame"] = *r->divergedBefore;
    }
    return j.dump(2);
}

bool writeReport(const zb::Director& d, const std::string& path, const zb::KeyboardFocus* keys) {
    const std::string text = buildReport(d, keys);
    const std::string tmp = path + ".tmp";
    {
        // The enclosing block destroys the stream, which flushes and closes the file before the
        // rename below.
        std::ofstream out(tmp, std::ios::trunc);
        out << text << "\n";
        if (!out.good()) {
            ZB_LOGE("cannot write the report %s", path.c_str());
            return false;
        }
    }
    // The temporary file lies beside the target, so the rename stays within one directory and
    // replaces an older report in one step.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        ZB_LOGE("cannot write the report %s", path.c_str());
        return false;
    }
    return true;
}

}  // namespace zabolin
