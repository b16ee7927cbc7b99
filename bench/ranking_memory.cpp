// zb_ranking_memory: the ranking screen's peak memory with a list of 1,000 rows beside the same
// screen with 10 rows. Each case runs in a process of its own, since a process's peak only grows,
// and the cases alternate, so that a change in the machine moves both alike. A case opens the
// screen on the bench's director (drawing in a hidden GL window when there is a display, in
// software otherwise), answers the list request, and scrolls the list from its top to its bottom
// a third of the view a frame and back, drawn every frame; every case runs the same number of
// frames. Prints one JSON object: per renderer and row count the median peak RSS, and how far the
// long list's lies above the short one's.
//   zb_ranking_memory [--runs N]          both renderers (GL only with a display)
//   zb_ranking_memory --case ROWS KIND    one case: KIND gl or software; prints its JSON line
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/common_item.h"
#include "app/server_requests.h"
#include "bench/bench_services.h"
#include "bench/ranking_reply.h"
#include "engine/http_client.h"
#include "engine/scroll_view.h"
#include "engine/texture.h"
#include "ranking/ranking.h"

namespace {

constexpr int kShortList = 10;
constexpr int kLongList = 1000;
constexpr int kFrames = 1000;  // enough to scroll 1,000 rows down and back at 480x854
constexpr int kDefaultRuns = 3;

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int runCase(int rows, const std::string& kind) {
    if (kind == "software") unsetenv("DISPLAY");
    zabolin::CommonItem::sharedCommonItem()->m_soundOff = 1;
    zabolin::ServerRequests::shared().setBase("http://127.0.0.1:9/");  // answered below, never sent
    zb::RecordingHttp http;
    zbbench::BenchDirector b(true, ZB_BENCH_ASSETS, &http);
    b.director->runWithScene(zabolin::Ranking::createScene());
    b.director->mainLoop();
    if (http.requests().empty()) {
        std::fprintf(stderr, "zb_ranking_memory: the screen asked for no list\n");
        return 1;
    }
    http.reply(http.requests().size() - 1, 200, zbbench::rankingReply(rows));
    b.director->mainLoop();
    auto* screen =
        dynamic_cast<zabolin::Ranking*>(b.director->runningScene()->children().front().get());
    if (!screen || !screen->m_list) {
        std::fprintf(stderr, "zb_ranking_memory: the list was not drawn\n");
        return 1;
    }
    zb::ScrollView& view = *screen->m_list;
    const float step = view.contentSize().height / 3;
    float y = view.minOffsetY(), dir = 1;
    for (int frame = 0; frame < kFrames; ++frame) {
        y = std::clamp(y + dir * step, view.minOffsetY(), view.maxOffsetY());
        if (y >= view.maxOffsetY()) dir = -1;  // at the bottom: back up, then stay at the top
        view.setContentOffset({0, y});
        b.director->mainLoop();
    }
    const nlohmann::json out = {{"rows", rows},
                                {"renderer", b.kind},
                                {"peak_rss_kb", peakRssKb()},
                                {"textures", zb::Texture::liveCount()},
                                {"texture_kb", zb::Texture::liveBytes() / 1024},
                                {"list_nodes", view.container()->children().size()}};
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

// One case in a fresh process of this program; its JSON line, or null.
nlohmann::json childCase(const std::string& self, int rows, const std::string& kind) {
    const std::string cmd = "'" + self + "' --case " + std::to_string(rows) + " " + kind;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return nullptr;
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) text += buf;
    if (pclose(p) != 0) return nullptr;
    return nlohmann::json::parse(text, nullptr, false);
}

long median(std::vector<long> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int compare(int runs) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    std::vector<std::string> kinds = {"software"};
    if (std::getenv("DISPLAY")) kinds.push_back("gl");
    nlohmann::json result = nlohmann::json::object();
    for (const std::string& kind : kinds) {
        std::map<int, std::vector<long>> peaks;
        nlohmann::json last;
        for (int run = 0; run < runs; ++run)
            for (int rows : {kShortList, kLongList}) {
                nlohmann::json one = childCase(self, rows, kind);
                if (one.is_discarded() || one.is_null()) {
                    std::fprintf(stderr, "zb_ranking_memory: the %d-row case failed (%s)\n", rows,
                                 kind.c_str());
                    return 1;
                }
                peaks[rows].push_back(one["peak_rss_kb"].get<long>());
                last[std::to_string(rows)] = one;
            }
        const long shortKb = median(peaks[kShortList]), longKb = median(peaks[kLongList]);
        result[last[std::to_string(kShortList)]["renderer"].get<std::string>()] = {
            {"runs", runs},
            {"peak_rss_kb_10_rows", shortKb},
            {"peak_rss_kb_1000_rows", longKb},
            {"above_mib", (longKb - shortKb) / 1024.0},
            {"last_cases", last}};
    }
    std::printf("%s\n", result.dump(2).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--case") return runCase(std::stoi(args[1]), args[2]);
    int runs = kDefaultRuns;
    if (args.size() == 2 && args[0] == "--runs")
        runs = std::max(1, std::stoi(args[1]));
    else if (!args.empty()) {
        std::fprintf(stderr, "usage: zb_ranking_memory [--runs N]\n");
        return 2;
    }
    return compare(runs);
}
