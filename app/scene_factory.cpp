/*
 * Keeps two maps of registered functions, one that builds a screen and one that prepares it, and
 * turns a wanted id into a scene. Building and preparing both send the id through resolve first,
 * so the screen made ready is the one built later, as long as the registrations stay the same in
 * between. A constant table supplies names and fallbacks.
 */
#include "app/scene_factory.h"

#include <array>
#include <map>

#include "engine/log.h"
#include "engine/scene.h"

namespace zabolin {
namespace {
struct Entry {
    SceneId id;
    const char* name;
    SceneId fallback;
};
constexpr std::array<Entry, 8> kScenes = {{
    {SceneId::Logo, "logo", SceneId::Title},
    {SceneId::Title, "title", SceneId::Game},
    {SceneId::Tutorial, "tutorial", SceneId::Game},
    {SceneId::Game, "game", SceneId::Empty},
    {SceneId::Result, "result", SceneId::Title},
    {SceneId::Ranking, "ranking", SceneId::Title},
    {SceneId::RankingChk, "rankingchk", SceneId::Title},
    {SceneId::Empty, "empty", SceneId::Empty},
}};

std::map<SceneId, SceneFactory::Creator>& creators() {
    static std::map<SceneId, SceneFactory::Creator> m;
    return m;
}
std::map<SceneId, SceneFactory::Preparer>& preparers() {
    static std::map<SceneId, SceneFactory::Preparer> m;
    return m;
}

// An id without a row gets the last one, so the Empty row has to stay at the end of the table.
const Entry& entry(SceneId id) {
    for (const Entry& e : kScenes)
        if (e.id == id) return e;
    return kScenes.back();
}

// The engine's own plain background, for a build without any game screen.
zb::ScenePtr emptyScene() {
    auto s = zb::Scene::create();
    s->addChild(zb::ColorLayer::create({255, 244, 224}));
    return s;
}
}  // namespace

// Adding an id again without a preparer also removes the earlier preparer, which belonged to the
// replaced creator.
void SceneFactory::add(SceneId id, Creator creator, Preparer prepare) {
    creators()[id] = std::move(creator);
    if (prepare)
        preparers()[id] = std::move(prepare);
    else
        preparers().erase(id);
}
void SceneFactory::clear() {
    creators().clear();
    preparers().clear();
}
void SceneFactory::prepare(SceneId id) {
    if (auto it = preparers().find(resolve(id)); it != preparers().end()) it->second();
}
bool SceneFactory::has(SceneId id) {
    return id == SceneId::Empty || creators().count(id) > 0;
}

// With only Game registered, RankingChk takes two hops, to Title and then to Game. The hop limit
// ends the search even if the fallbacks formed a loop.
SceneId SceneFactory::resolve(SceneId id) {
    for (int hops = 0; hops < static_cast<int>(kScenes.size()) && !has(id); ++hops)
        id = entry(id).fallback;
    return has(id) ? id : SceneId::Empty;
}

zb::ScenePtr SceneFactory::create(SceneId wanted) {
    const SceneId id = resolve(wanted);
    zb::ScenePtr s;
    if (id != SceneId::Empty) s = creators()[id]();
    // A registered creator may still return null; the plain scene then carries the name "empty",
    // not that of the screen that failed.
    if (!s) {
        if (id != SceneId::Empty) ZB_LOGE("the %s scene could not be built", nameOf(id));
        s = emptyScene();
        s->setName(nameOf(SceneId::Empty));
        return s;
    }
    s->setName(nameOf(id));
    return s;
}

const char* SceneFactory::nameOf(SceneId id) {
    return entry(id).name;
}

std::optional<SceneId> SceneFactory::byName(const std::string& name) {
    for (const Entry& e : kScenes)
        if (name == e.name) return e.id;
    return std::nullopt;
}

}  // namespace zabolin
