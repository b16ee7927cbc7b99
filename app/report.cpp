#include "app/report.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/common_item.h"
#include "app/play_log.h"
#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/settings_store.h"

namespace zabolin {

std::string buildReport(const zb::Director& cd) {
    auto& d = const_cast<zb::Director&>(cd);  // the accessors are not const; nothing is changed
    nlohmann::json j;
    j["version"] = 1;
    j["frames"] = d.frames();
    zb::Scene* s = d.currentScene();
    j["scene"] = s ? s->name() : "";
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
                   {"m_soundOff", ci->m_soundOff}};
    nlohmann::json games = nlohmann::json::array();
    for (const GameRecord& g : PlayLog::shared().games()) {
        if (!g.finished) continue;
        nlohmann::json chains = nlohmann::json::array(), fevers = nlohmann::json::array();
        for (const ChainRecord& c : g.chains)
            chains.push_back({{"n", c.n},
                              {"kind", c.kind},
                              {"points", c.points},
                              {"credit_sec", c.creditSec},
                              {"bonus_hit", c.bonusHit}});
        for (const FeverRecord& f : g.fevers)
            fevers.push_back({{"start_sec", f.startSec}, {"end_sec", f.endSec}});
        games.push_back(
            {{"score", g.score}, {"play_sec", g.playSec}, {"chains", chains}, {"fevers", fevers}});
    }
    j["games"] = games;
    nlohmann::json tutorials = nlohmann::json::array();
    for (const TutorialRecord& t : PlayLog::shared().tutorials())
        tutorials.push_back({{"steps", t.steps}, {"retries", t.retries}, {"finished", t.finished}});
    j["tutorials"] = tutorials;
    nlohmann::json requests = nlohmann::json::array();
    for (const RequestRecord& r : ServerRequests::shared().records())
        requests.push_back({{"request", r.request}, {"reply", fateName(r.fate)}});
    j["requests"] = requests;
    return j.dump(2);
}

bool writeReport(const zb::Director& d, const std::string& path) {
    const std::string text = buildReport(d);
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << text << "\n";
        if (!out.good()) {
            ZB_LOGE("cannot write the report %s", path.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        ZB_LOGE("cannot write the report %s", path.c_str());
        return false;
    }
    return true;
}

}  // namespace zabolin
