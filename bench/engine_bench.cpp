// Engine benchmarks: the per-frame cost of 2,000 nodes running actions, and drawing 150 rotated,
// tinted sprites through our renderer beside the same sprites drawn with raw SDL calls.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "bench/bench_services.h"
#include "engine/action.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/host.h"
#include "engine/random.h"
#include "engine/renderer.h"
#include "engine/settings_store.h"
#include "engine/sprite.h"

namespace {

// Both actions on a node repeat for ever, so no node drops out and each iteration steps the same
// 2,000 nodes with two action trees apiece. Nothing is drawn here; only the scheduler's tick is
// timed.
void BM_NodeActions2000(benchmark::State& state) {
    zbbench::BenchDirector b(false);
    auto scene = zb::Scene::create();
    b.director->runWithScene(scene);
    for (int i = 0; i < 2000; ++i) {
        auto n = zb::Node::create();
        n->setPosition(static_cast<float>(i % 480), static_cast<float>(i / 4));
        scene->addChild(n, i % 7);
        n->runAction(zb::repeatForever(zb::rotateBy(1.0f, 360)));
        // One cycle takes 1.25 s and ends where it began, as the second move undoes the first, so
        // the nodes do not wander off in a long run. After the first cycle the fade goes from 80
        // to 80 but still sets the opacity every frame.
        n->runAction(zb::repeatForever(zb::sequence(
            zb::moveBy(0.5f, {10, 0}), zb::fadeTo(0.25f, 80), zb::moveBy(0.5f, {-10, 0}))));
    }
    // The step is fixed rather than measured, so the work per iteration does not depend on how
    // fast the machine is.
    for (auto _ : state) b.director->scheduler().tick(1.0f / 60.0f);
    state.counters["nodes"] = 2000;
}
BENCHMARK(BM_NodeActions2000)->Unit(benchmark::kMicrosecond);

// Makes an opaque disc of radius 66 on a transparent 136x136 square. The caller owns the surface
// and must free it.
SDL_Surface* catPicture() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 136, 136, 32, SDL_PIXELFORMAT_ARGB8888);
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < 136; ++y)
        for (int x = 0; x < 136; ++x) {
            const float d = std::hypot(x - 68.0f, y - 68.0f);
            // Indexing by y * 136 relies on rows without padding, which holds for 32-bit pixels:
            // 136 * 4 = 544 bytes a row.
            px[y * 136 + x] = d < 66 ? 0xFFE69F00u : 0x00000000u;
        }
    return s;
}

// Each iteration draws the same picture both ways, so the benchmark's own time covers both sides
// and the readbacks. The comparison is in the counters.
void BM_Draw150SpritesOursVsRawSDL(benchmark::State& state) {
    zbbench::BenchDirector b(true);
    SDL_Surface* pic = catPicture();
    zb::TexturePtr tex = b.director->textures().fromSurface(pic);
    SDL_FreeSurface(pic);
    auto scene = zb::Scene::create();
    b.director->runWithScene(scene);
    struct Placed {
        float x, y, rot;
        zb::Color3 tint;
    };
    // The raw side draws from this list, filled with the very values the sprites get, so both
    // sides place, turn and tint alike.
    std::vector<Placed> placed;
    for (int i = 0; i < 150; ++i) {
        // The multipliers scatter the sprites without a random source, so every run draws the same
        // picture: i = 100 gives x = 200, y = 520 and a rotation of 220. The tints stay within a
        // byte, red at most 249 and blue at least 166.
        Placed p{static_cast<float>((i * 37) % 440 + 20),
                 static_cast<float>((i * 53) % 800 + 20),
                 static_cast<float>(i * 13 % 360),
                 {static_cast<uint8_t>(150 + i % 100), 200, static_cast<uint8_t>(255 - i % 90)}};
        placed.push_back(p);
        auto s = zb::Sprite::createWithTexture(tex);
        s->setPosition(p.x, p.y);
        s->setRotation(p.rot);
        s->setColor(p.tint);
        scene->addChild(s, 4);
    }
    auto drawRaw = [&] {
        SDL_SetRenderDrawColor(b.sdl, 0, 0, 0, 255);
        SDL_RenderClear(b.sdl);
        const float ppp = b.renderer->pixelsPerPoint();
        for (const Placed& p : placed) {
            SDL_SetTextureColorMod(tex->handle(), p.tint.r, p.tint.g, p.tint.b);
            SDL_SetTextureAlphaMod(tex->handle(), 255);
            const float w = tex->size().width * ppp, h = tex->size().height * ppp;
            // Positions are sprite centres with y going up from the bottom of an 854-point view,
            // while SDL wants the top left corner with y going down. At one pixel per point, y =
            // 20 and a height of 136 give a top edge of 834 - 68 = 766.
            SDL_FRect dst{p.x * ppp - w / 2, (854 - p.y) * ppp - h / 2, w, h};
            // Only the first sprite has rotation 0 and takes the plain copy.
            if (p.rot == 0)
                SDL_RenderCopyF(b.sdl, tex->handle(), nullptr, &dst);
            else
                SDL_RenderCopyExF(b.sdl, tex->handle(), nullptr, &dst, p.rot, nullptr,
                                  SDL_FLIP_NONE);
        }
    };
    // Reading a pixel back waits until everything drawn so far is drawn: each side starts with
    // nothing of the other's left to finish.
    auto finish = [&] {
        Uint32 px = 0;
        const SDL_Rect one{0, 0, 1, 1};
        SDL_RenderReadPixels(b.sdl, &one, SDL_PIXELFORMAT_ARGB8888, &px, sizeof px);
    };
    using clk = std::chrono::steady_clock;
    double ours = 0, raw = 0;
    int64_t round = 0;
    for (auto _ : state) {
        // Alternate who goes first so that neither always finds the picture warm in the caches.
        for (int turn = 0; turn < 2; ++turn) {
            // Even rounds give ours, raw; odd rounds give raw, ours.
            const bool oursNow = (turn == 0) == (round % 2 == 0);
            const auto t0 = clk::now();
            if (oursNow)
                b.director->render();
            else
                drawRaw();
            // SDL may queue draw calls, so the flush belongs inside the timed span; without it the
            // cost of handing them over would fall into finish(), which is not timed.
            SDL_RenderFlush(b.sdl);
            (oursNow ? ours : raw) +=
                std::chrono::duration<double, std::milli>(clk::now() - t0).count();
            finish();
        }
        ++round;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["raw_sdl_ms"] = raw / n;
    state.counters["ratio"] = raw > 0 ? ours / raw : 0;
    state.SetLabel(b.kind);
}
BENCHMARK(BM_Draw150SpritesOursVsRawSDL)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
