#include "app/run_watch.h"

#include <cstdio>
#include <cstring>

#include "app/play_log.h"
#include "engine/director.h"

namespace zabolin {

long residentKb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0 && std::sscanf(line + 6, "%ld", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

RunWatch& RunWatch::shared() {
    static RunWatch watch;
    return watch;
}

void RunWatch::afterFrame(zb::Director& d) {
    // The thread's CPU time, not the wall clock: a loaded machine that takes the core away
    // mid-frame is not the game spending a frame on replies.
    const double http = d.lastPhases().httpCpu;
    if (http > kFrameBudgetMs) ++httpOver_;
    if (http > httpMax_) httpMax_ = http;

    // Every game scene opens a record in the play log as it enters.
    const auto& games = PlayLog::shared().games();
    while (starts_.size() < games.size())
        starts_.push_back({d.frames(), zb::takeEngineCounters(d), residentKb()});
    for (size_t i = 0; i < starts_.size() && i < games.size(); ++i) {
        if (starts_[i].ended || !games[i].finished) continue;
        starts_[i].ended = true;
        starts_[i].rssAfterKb = residentKb();
    }
}

}  // namespace zabolin
