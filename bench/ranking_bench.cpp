// The ranking list under a finger: frames of dragging a list of 1,000 rows up and down, drawn,
// beside the same for a list of 10 rows, so the cost of the long list shows as a ratio. The
// list comes from a recorded reply; building it (the rows' labels) is timed on its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/common_item.h"
#include "app/server_requests.h"
#include "bench/bench_services.h"
#include "bench/ranking_reply.h"
#include "engine/http_client.h"
#include "engine/scroll_view.h"
#include "ranking/ranking.h"

namespace {

// One stroke of the finger across the view, then as long again gliding, then back the other way.
constexpr int kStrokeFrames = 15;
constexpr float kDragStep = 24.0f;          // points a frame: a brisk flick
constexpr float kLowY = 200, kHighY = 560;  // inside the view at 480x854

void BM_RankingListDrag(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    zb::RecordingHttp http;
    zbbench::BenchDirector b(true, ZB_BENCH_ASSETS, &http);
    zabolin::CommonItem::sharedCommonItem()->m_soundOff = 1;
    // Online, so that the screen asks for its list; the recording client answers it below.
    zabolin::ServerRequests::shared().setBase("http://127.0.0.1:9/");
    b.director->runWithScene(zabolin::Ranking::createScene());
    b.director->mainLoop();
    http.reply(http.requests().size() - 1, 200, zbbench::rankingReply(rows));
    const auto t0 = std::chrono::steady_clock::now();
    b.director->mainLoop();  // the reply is read and the list built
    const double buildMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

    auto* list =
        dynamic_cast<zabolin::Ranking*>(b.director->runningScene()->children().front().get());
    if (!list || !list->m_list) {
        state.SkipWithError("the list was not drawn");
        return;
    }
    float lowest = list->m_list->contentOffset().y, highest = lowest;
    zb::EventDispatcher& ev = b.director->events();
    zb::Vec2 at{240, kLowY};
    float dir = 1;
    int frame = 0;
    for (auto _ : state) {
        const int phase = frame++ % (2 * kStrokeFrames);
        if (phase == 0) {
            at = {240, dir > 0 ? kLowY : kHighY};
            ev.touchesBegan({zb::Touch{0, at, at, at}});
        } else if (phase < kStrokeFrames) {
            const zb::Vec2 prev = at;
            at.y += dir * kDragStep;
            ev.touchesMoved({zb::Touch{0, at, prev, prev}});
        } else if (phase == kStrokeFrames) {
            ev.touchesEnded({zb::Touch{0, at, at, at}});
            dir = -dir;
        }
        b.director->mainLoop();
        lowest = std::min(lowest, list->m_list->contentOffset().y);
        highest = std::max(highest, list->m_list->contentOffset().y);
    }
    state.counters["travel_pts"] = highest - lowest;  // how far the list really moved
    state.counters["rows"] = rows;
    state.counters["build_ms"] = buildMs;
    state.SetLabel(b.kind);
}
BENCHMARK(BM_RankingListDrag)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
