#include "engine/texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/log.h"
#include "engine/renderer.h"

namespace zb {
namespace {
// Used both as a margin on the shrink factor and as the smallest density change worth reloading
// pictures for, so rounding noise in a density triggers neither.
constexpr float kSameDensity = 1e-3f;

// How the pixels of one axis of length `from` fall into `to` new pixels: for each new pixel the
// first old pixel it covers and the share of it taken from each old pixel, summing to one.
struct AxisTaps {
    std::vector<int> first;     // per new pixel
    std::vector<int> count;     // per new pixel
    std::vector<float> weight;  // all shares, new pixel after new pixel
    std::vector<int> offset;    // per new pixel: where its shares start in `weight`
};

// Going from 3 pixels to 2, step is 1.5. New pixel 0 covers 0 to 1.5 and takes 2/3 of old pixel 0
// and 1/3 of old pixel 1; new pixel 1 starts at old pixel 1 with 1/3 and 2/3, its shares beginning
// at offset 2.
AxisTaps axisTaps(int from, int to) {
    AxisTaps t;
    const double step = static_cast<double>(from) / to;
    for (int d = 0; d < to; ++d) {
        const double a = d * step, b = (d + 1) * step;
        t.first.push_back(static_cast<int>(a));
        t.offset.push_back(static_cast<int>(t.weight.size()));
        int n = 0;
        // The test against `from` matters for the last new pixel: if rounding puts b a hair past
        // the end, the loop still stops at the last old pixel.
        for (int s = static_cast<int>(a); s < from && s < b; ++s) {
            const double lo = std::max(a, static_cast<double>(s));
            const double hi = std::min(b, static_cast<double>(s + 1));
            if (hi <= lo) continue;
            t.weight.push_back(static_cast<float>((hi - lo) / step));
            ++n;
        }
        t.count.push_back(n);
    }
    return t;
}

// Sums of float shares can land slightly above 255, and a plain cast would then wrap or be
// undefined, so the value is rounded and clamped first.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}
}  // namespace

namespace {
// Pictures are made and freed on the frame thread only.
size_t gLiveTextures = 0;
size_t gLiveTextureBytes = 0;
constexpr size_t kBytesPerPixel = 4;
}  // namespace

// Takes over `tex`, which the destructor destroys. A null `tex` still counts as a live picture,
// but with no bytes.
Texture::Texture(SDL_Texture* tex, int w, int h, Size size) : tex_(tex), w_(w), h_(h), size_(size) {
    ++gLiveTextures;
    gLiveTextureBytes += bytes();
}

Texture::~Texture() {
    --gLiveTextures;
    gLiveTextureBytes -= bytes();
    if (tex_) SDL_DestroyTexture(tex_);
}

// Everyone holding this Texture sees the new pixels, and size_ stays, so layouts do not move. The
// old handle is destroyed here, so `tex` must be a different one. bytes() reads the current
// fields, which is why the old amount is subtracted before they change and the new one added
// after.
void Texture::replace(SDL_Texture* tex, int w, int h) {
    gLiveTextureBytes -= bytes();
    if (tex_) SDL_DestroyTexture(tex_);
    tex_ = tex;
    w_ = w;
    h_ = h;
    gLiveTextureBytes += bytes();
}

size_t Texture::bytes() const {
    if (!tex_ || w_ <= 0 || h_ <= 0) return 0;
    return static_cast<size_t>(w_) * static_cast<size_t>(h_) * kBytesPerPixel;
}

size_t Texture::liveCount() {
    return gLiveTextures;
}
size_t Texture::liveBytes() {
    return gLiveTextureBytes;
}

namespace {
// The common case, the 2x artwork in a window of one pixel per point: each new pixel is the
// alpha-weighted mean of a 2x2 block, in integers.
void halve(SDL_Surface* src, SDL_Surface* dst) {
    for (int y = 0; y < dst->h; ++y) {
        const auto* r0 = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(src->pixels) + static_cast<size_t>(2 * y) * src->pitch);
        const auto* r1 =
            reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(r0) + src->pitch);
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) +
                                                static_cast<size_t>(y) * dst->pitch);
        for (int x = 0; x < dst->w; ++x) {
            const uint32_t p[4] = {r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]};
            uint32_t a = 0, r = 0, g = 0, b = 0;
            // Colours are summed multiplied by alpha. Two opaque red pixels and two clear ones
            // give a = 510 and r = 130050, so the result is full red (255) at alpha 128 rather
            // than a darkened red. The largest sum, 4 * 255 * 255, fits easily in 32 bits.
            for (uint32_t q : p) {
                const uint32_t qa = q >> 24;
                a += qa;
                r += qa * ((q >> 16) & 0xff);
                g += qa * ((q >> 8) & 0xff);
                b += qa * (q & 0xff);
            }
            // A fully clear block has no colour to average, and the divisions below would be by
            // zero.
            if (a == 0) {
                out[x] = 0;
                continue;
            }
            // Adding half the divisor makes the integer divisions round to nearest instead of
            // down.
            const uint32_t half = a / 2;
            out[x] = ((a + 2) / 4) << 24 | ((r + half) / a) << 16 | ((g + half) / a) << 8 |
                     ((b + half) / a);
        }
    }
}
}  // namespace

// Returns null for a layout other than ARGB8888, an empty target or one larger than the source in
// either direction. The source stays the caller's in each case.
SDL_Surface* shrinkArea(SDL_Surface* src, int dw, int dh) {
    if (!src || src->format->format != SDL_PIXELFORMAT_ARGB8888 || dw <= 0 || dh <= 0 ||
        dw > src->w || dh > src->h)
        return nullptr;
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, dw, dh, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!dst) return nullptr;
    // Exactly two to one on both axes is required here. A 101-pixel width shrunk to 51 does not
    // qualify and takes the general path.
    if (src->w == 2 * dw && src->h == 2 * dh) {
        SDL_LockSurface(src);
        halve(src, dst);
        SDL_UnlockSurface(src);
        return dst;
    }
    const int sw = src->w, sh = src->h;
    // The axes are independent, so each has its own table, and two passes cost far fewer reads
    // than visiting the full covered area for each new pixel.
    const AxisTaps tx = axisTaps(sw, dw), ty = axisTaps(sh, dh);
    // Across first, into rows of premultiplied colour; then down.
    std::vector<float> rows(static_cast<size_t>(dw) * sh * 4);
    SDL_LockSurface(src);
    for (int y = 0; y < sh; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(src->pixels) + static_cast<size_t>(y) * src->pitch);
        float* out = &rows[static_cast<size_t>(y) * dw * 4];
        for (int x = 0; x < dw; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            const float* w = &tx.weight[tx.offset[x]];
            for (int k = 0; k < tx.count[x]; ++k) {
                const uint32_t p = in[tx.first[x] + k];
                // Alpha scaled to 0..1 times this pixel's share; colour weighted by it stays in
                // 0..255 and is premultiplied.
                const float pa = static_cast<float>(p >> 24) * (1.0f / 255.0f) * w[k];
                a += pa;
                r += pa * static_cast<float>((p >> 16) & 0xff);
                g += pa * static_cast<float>((p >> 8) & 0xff);
                b += pa * static_cast<float>(p & 0xff);
            }
            out[x * 4 + 0] = a;
            out[x * 4 + 1] = r;
            out[x * 4 + 2] = g;
            out[x * 4 + 3] = b;
        }
    }
    SDL_UnlockSurface(src);
    for (int y = 0; y < dh; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) +
                                                static_cast<size_t>(y) * dst->pitch);
        const float* w = &ty.weight[ty.offset[y]];
        for (int x = 0; x < dw; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = 0; k < ty.count[y]; ++k) {
                // The first pass left `sh` rows of `dw` pixels, four floats each (alpha, red,
                // green, blue), so going down a column means stepping whole rows.
                const float* p = &rows[(static_cast<size_t>(ty.first[y] + k) * dw + x) * 4];
                a += p[0] * w[k];
                r += p[1] * w[k];
                g += p[2] * w[k];
                b += p[3] * w[k];
            }
            // Dividing by the alpha undoes the premultiplying: opaque red mixed evenly with a
            // clear pixel has a = 0.5 and r = 127.5, which gives back 255. Zero alpha gives clear
            // black instead of a division by zero.
            const float inv = a > 0 ? 1.0f / a : 0.0f;
            out[x] = static_cast<uint32_t>(toByte(a * 255.0f)) << 24 |
                     static_cast<uint32_t>(toByte(r * inv)) << 16 |
                     static_cast<uint32_t>(toByte(g * inv)) << 8 | toByte(b * inv);
        }
    }
    return dst;
}

// The pictures decoded on worker threads for the screen that comes next. The frame thread adds
// and takes the entries; a worker only fills in the ones it was given, under the lock.
struct TextureCache::BackgroundLoads {
    struct Picture {
        std::string name;
        SDL_Surface* surface = nullptr;
        int artW = 0, artH = 0;
        bool decoded = false;
    };
    std::mutex mutex;
    std::condition_variable decodedOne;
    std::vector<std::shared_ptr<Picture>> pictures;  // not taken yet, in the order asked
    std::vector<std::thread> workers;

    bool has(const std::string& name) const {
        return std::any_of(pictures.begin(), pictures.end(),
                           [&](const auto& p) { return p->name == name; });
    }
    void joinWorkers() {
        for (std::thread& t : workers) t.join();
        workers.clear();
    }
};

TextureCache::TextureCache(Renderer* renderer, std::string assetRoot, float contentScale)
    : renderer_(renderer),
      root_(std::move(assetRoot)),
      scale_(contentScale),
      density_(renderer ? renderer->pixelsPerPoint() : contentScale),
      format_(SDL_PIXELFORMAT_ARGB8888),
      background_(std::make_unique<BackgroundLoads>()) {
    SDL_RendererInfo info;
    if (renderer_ && SDL_GetRendererInfo(renderer_->handle(), &info) == 0 &&
        info.num_texture_formats > 0) {
        const auto* begin = info.texture_formats;
        const auto* end = begin + info.num_texture_formats;
        // ARGB is what both the GL and the software renderer draw from without converting.
        if (std::find(begin, end, SDL_PIXELFORMAT_ARGB8888) == end) format_ = begin[0];
    }
}

TextureCache::~TextureCache() {
    background_->joinWorkers();
    for (const auto& p : background_->pictures) SDL_FreeSurface(p->surface);
}

std::string TextureCache::pathOf(const std::string& name) const {
    return root_.empty() ? name : root_ + "/" + name;
}

// Leaves the surface to the caller. Null means either no renderer or a failed upload, so callers
// check renderer_ to tell them apart.
SDL_Texture* TextureCache::upload(SDL_Surface* surface) {
    if (!renderer_) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_->handle(), surface);
    if (!t) {
        ZB_LOGE("cannot make a texture: %s", SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

// The size in points comes from the surface's own pixels: 200 pixels at a content scale of 2 cover
// 100 points. The result is not entered in the cache, so a later density change leaves it as it
// is.
TexturePtr TextureCache::fromSurface(SDL_Surface* surface) {
    if (!surface) return nullptr;
    const Size size{surface->w / scale_, surface->h / scale_};
    if (!renderer_) return std::make_shared<Texture>(nullptr, surface->w, surface->h, size);
    SDL_Surface* native = surface->format->format == format_
                              ? surface
                              : SDL_ConvertSurfaceFormat(surface, format_, 0);
    SDL_Texture* t = native ? upload(native) : nullptr;
    // Frees the converted copy alone; when no conversion was needed, `native` is the caller's
    // surface.
    if (native && native != surface) SDL_FreeSurface(native);
    if (!t) return nullptr;
    return std::make_shared<Texture>(t, surface->w, surface->h, size);
}

// Runs on several threads at once in preloadAll, so it may read members but must not write them.
// The caller frees the surface. artW and artH hold the file's size from before shrinking, which
// adopt needs for the design size.
SDL_Surface* TextureCache::loadSurface(const std::string& name, int& artW, int& artH) {
    SDL_Surface* s = IMG_Load(pathOf(name).c_str());
    if (!s) {
        ZB_LOGE("missing or unreadable picture \"%s\": %s", name.c_str(), IMG_GetError());
        return nullptr;
    }
    artW = s->w;
    artH = s->h;
    if (!renderer_) return s;  // nothing is drawn: only the size matters
    // shrinkArea accepts this layout alone, so the change to the renderer's own layout has to wait
    // until after the shrinking.
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        if (!c) {
            ZB_LOGE("cannot convert picture \"%s\": %s", name.c_str(), SDL_GetError());
            return nullptr;
        }
        s = c;
    }
    // Density 1 with artwork at scale 2 gives 0.5. At a factor of one or more the artwork's pixels
    // are kept, never enlarged.
    const float f = density_ / scale_;
    if (f < 1.0f - kSameDensity) {
        // The floor of one keeps a tiny picture from vanishing: one pixel at a factor of 0.25
        // would round to zero.
        const int w = std::max(1, static_cast<int>(std::lround(s->w * f)));
        const int h = std::max(1, static_cast<int>(std::lround(s->h * f)));
        // If shrinking fails, the full-size picture is used instead.
        if (SDL_Surface* small = shrinkArea(s, w, h)) {
            SDL_FreeSurface(s);
            s = small;
        }
    }
    if (format_ != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, format_, 0);
        SDL_FreeSurface(s);
        s = c;
    }
    return s;
}

TexturePtr TextureCache::get(const std::string& name) {
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    if (failed_.count(name)) return nullptr;
    if (background_->has(name)) return takeFromBackground(name);
    ++decodes_;
    int artW = 0, artH = 0;
    SDL_Surface* s = loadSurface(name, artW, artH);
    return adopt(name, s, artW, artH);
}

void TextureCache::preloadAll(const std::vector<std::string>& names) {
    std::vector<std::string> todo;
    for (const std::string& n : names) {
        if (background_->has(n))
            takeFromBackground(n);
        else if (!cache_.count(n) && !failed_.count(n) &&
                 std::find(todo.begin(), todo.end(), n) == todo.end())
            todo.push_back(n);
    }
    // Reading, decoding and shrinking a file touch nothing shared, so a few files are done side
    // by side; making the textures belongs to the renderer's thread and follows each batch, so
    // that only a batch of decoded pictures is ever held at once.
    struct Decoded {
        SDL_Surface* surface = nullptr;
        int artW = 0, artH = 0;
    };
    const size_t workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (size_t first = 0; first < todo.size(); first += workers) {
        const size_t count = std::min(workers, todo.size() - first);
        std::vector<Decoded> done(count);
        std::vector<std::thread> helpers;
        for (size_t i = 1; i < count; ++i) {
            helpers.emplace_back([&, i] {
                done[i].surface = loadSurface(todo[first + i], done[i].artW, done[i].artH);
                SDL_TLSCleanup();  // SDL's per-thread error text, kept when a file fails to load
            });
        }
        done[0].surface = loadSurface(todo[first], done[0].artW, done[0].artH);
        for (std::thread& t : helpers) t.join();
        for (size_t i = 0; i < count; ++i) {
            ++decodes_;
            adopt(todo[first + i], done[i].surface, done[i].artW, done[i].artH);
        }
    }
    // The worker threads' heaps hold the decoding's scratch memory: give it back to the system.
    malloc_trim(0);
}

void TextureCache::preloadInBackground(const std::vector<std::string>& names) {
    BackgroundLoads& bg = *background_;
    std::vector<std::shared_ptr<BackgroundLoads::Picture>> batch;
    for (const std::string& n : names) {
        if (cache_.count(n) || failed_.count(n) || bg.has(n)) continue;
        auto p = std::make_shared<BackgroundLoads::Picture>();
        p->name = n;
        bg.pictures.push_back(p);
        batch.push_back(std::move(p));
    }
    if (batch.empty()) return;
    // One worker for the batch: the screen is some frames away, and the frame thread keeps the
    // other cores.
    bg.workers.emplace_back([this, &bg, batch = std::move(batch)] {
        for (const auto& p : batch) {
            int artW = 0, artH = 0;
            SDL_Surface* s = loadSurface(p->name, artW, artH);
            std::lock_guard<std::mutex> lock(bg.mutex);
            p->surface = s;
            p->artW = artW;
            p->artH = artH;
            p->decoded = true;
            bg.decodedOne.notify_all();
        }
        SDL_TLSCleanup();  // SDL's per-thread error text, kept when a file fails to load
    });
}

size_t TextureCache::takeDecoded() {
    BackgroundLoads& bg = *background_;
    if (bg.pictures.empty()) return 0;
    std::vector<std::shared_ptr<BackgroundLoads::Picture>> ready;
    {
        std::lock_guard<std::mutex> lock(bg.mutex);
        for (const auto& p : bg.pictures)
            if (p->decoded) ready.push_back(p);
        std::erase_if(bg.pictures, [](const auto& p) { return p->decoded; });
    }
    for (const auto& p : ready) {
        ++decodes_;
        adopt(p->name, p->surface, p->artW, p->artH);
    }
    if (bg.pictures.empty()) bg.joinWorkers();  // each has finished, or all but its last line
    return ready.size();
}

void TextureCache::finishBackground() {
    background_->joinWorkers();
    takeDecoded();
}

size_t TextureCache::backgroundPending() const {
    return background_->pictures.size();
}

TexturePtr TextureCache::takeFromBackground(const std::string& name) {
    BackgroundLoads& bg = *background_;
    {
        std::unique_lock<std::mutex> lock(bg.mutex);
        bg.decodedOne.wait(lock, [&] {
            return std::all_of(bg.pictures.begin(), bg.pictures.end(),
                               [&](const auto& p) { return p->name != name || p->decoded; });
        });
    }
    takeDecoded();
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    return failed_.count(name) ? nullptr : get(name);
}

// Must run on the renderer's thread, since it uploads.
TexturePtr TextureCache::adopt(const std::string& name, SDL_Surface* s, int artW, int artH) {
    if (!s) {
        failed_.insert(name);
        return nullptr;
    }
    SDL_Texture* t = upload(s);
    const int pw = s->w, ph = s->h;
    SDL_FreeSurface(s);
    // Without a renderer a null texture is expected, and the picture is cached for its size alone.
    if (renderer_ && !t) {
        failed_.insert(name);
        return nullptr;
    }
    // The design size is the artwork's, whatever density the pixels were made at.
    auto tex = std::make_shared<Texture>(t, pw, ph, Size{artW / scale_, artH / scale_});
    cache_[name] = tex;
    return tex;
}

void TextureCache::setPixelDensity(float pixelsPerPoint) {
    if (pixelsPerPoint <= 0 || std::fabs(pixelsPerPoint - density_) < kSameDensity) return;
    finishBackground();  // the workers read the density; what they made is made again below
    density_ = pixelsPerPoint;
    if (!renderer_) return;
    for (auto& [name, tex] : cache_) {
        int artW = 0, artH = 0;
        SDL_Surface* s = loadSurface(name, artW, artH);
        if (!s) continue;  // logged; the old picture stays
        if (SDL_Texture* t = upload(s)) tex->replace(t, s->w, s->h);
        SDL_FreeSurface(s);
    }
}

TexturePtr TextureCache::fromMemory(const std::vector<unsigned char>& bytes,
                                    const std::string& label) {
    if (bytes.empty()) {
        ZB_LOGW("picture \"%s\" is empty", label.c_str());
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 makes SDL_image close `rw` even when decoding fails. Decoding ends before this
    // returns, so `bytes` need not outlive the call.
    SDL_Surface* s = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!s) {
        ZB_LOGW("picture \"%s\" does not decode: %s", label.c_str(), IMG_GetError());
        return nullptr;
    }
    TexturePtr t = fromSurface(s);
    SDL_FreeSurface(s);
    return t;
}

void TextureCache::removeUnused() {
    // A count of one means that the cache is the sole holder. A later get of that name decodes the
    // file again.
    std::erase_if(cache_, [](auto& kv) { return kv.second.use_count() == 1; });
}

}  // namespace zb
