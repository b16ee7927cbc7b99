// Shrinking the 2x artwork to the window's density: colours are averaged by the area each new
// pixel covers and weighted by alpha, so a soft edge keeps its colour instead of going dark.
#include "engine/texture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/renderer.h"

namespace {

SDL_Surface* picture(int w, int h, const std::vector<uint32_t>& argb) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] =
                argb[static_cast<size_t>(y * w + x)];
    return s;
}

uint32_t at(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
}

TEST(ShrinkArea, AveragesByAreaAndAlpha) {
    const struct {
        const char* what;
        int w, h;
        std::vector<uint32_t> in;
        int dw, dh;
        uint32_t expected;  // the first new pixel
    } cases[] = {
        {"opaque block: the plain mean",
         2,
         2,
         {0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 0xFFFFFFFF},
         1,
         1,
         0xFF808080},
        {"half transparent: the colour stays, the alpha halves",
         2,
         2,
         {0xFFFF0000, 0x00000000, 0xFFFF0000, 0x00000000},
         1,
         1,
         0x80FF0000},
        {"all transparent", 2, 2, {0, 0, 0, 0}, 1, 1, 0},
        {"three into two: a third of the middle pixel",
         3,
         1,
         {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},
         2,
         1,
         0xFF555555},
        {"same size is a copy", 1, 1, {0x7F123456}, 1, 1, 0x7F123456},
    };
    for (const auto& c : cases) {
        SDL_Surface* src = picture(c.w, c.h, c.in);
        SDL_Surface* out = zb::shrinkArea(src, c.dw, c.dh);
        ASSERT_NE(out, nullptr) << c.what;
        EXPECT_EQ(out->w, c.dw) << c.what;
        EXPECT_EQ(at(out, 0, 0), c.expected) << c.what << std::hex << " got " << at(out, 0, 0);
        SDL_FreeSurface(out);
        SDL_FreeSurface(src);
    }
}

TEST(ShrinkArea, RefusesToGrowOrTheWrongLayout) {
    SDL_Surface* src = picture(2, 2, {0, 0, 0, 0});
    EXPECT_EQ(zb::shrinkArea(src, 3, 2), nullptr);
    EXPECT_EQ(zb::shrinkArea(src, 0, 1), nullptr);
    SDL_Surface* abgr = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_ABGR8888);
    EXPECT_EQ(zb::shrinkArea(abgr, 1, 1), nullptr);
    SDL_FreeSurface(abgr);
    SDL_FreeSurface(src);
}

// A real (software) renderer, drawing into a picture of 480x854 pixels.
class TextureCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        canvas_ = SDL_CreateRGBSurfaceWithFormat(0, 480, 854, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl_ = SDL_CreateSoftwareRenderer(canvas_);
        ASSERT_NE(sdl_, nullptr);
        renderer_ = std::make_unique<zb::Renderer>(sdl_, 480, 854, zb::Size{480, 854});
    }
    void TearDown() override {
        renderer_.reset();
        if (sdl_) SDL_DestroyRenderer(sdl_);
        SDL_FreeSurface(canvas_);
    }

    SDL_Surface* canvas_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<zb::Renderer> renderer_;
};

// Pictures are made at the output's density and made again when it changes, while the size in
// points, which the layout uses, never moves.
TEST_F(TextureCacheTest, PicturesFollowTheOutputDensity) {
    zb::TextureCache cache(renderer_.get(), ZB_TEST_ASSETS, 2.0f);
    zb::TexturePtr field = cache.get("back/Field0.png");
    ASSERT_NE(field, nullptr);
    const zb::Size points = field->size();
    EXPECT_EQ(field->pixelWidth(), static_cast<int>(points.width + 0.5f));  // one pixel a point
    Uint32 format = 0;
    SDL_QueryTexture(field->handle(), &format, nullptr, nullptr, nullptr);
    EXPECT_EQ(format, SDL_PIXELFORMAT_ARGB8888);
    cache.setPixelDensity(2.0f);  // the window went to a HiDPI screen
    EXPECT_EQ(field->pixelWidth(), static_cast<int>(points.width * 2 + 0.5f));
    EXPECT_EQ(field->size().width, points.width);
    EXPECT_EQ(cache.decodes(), 1u) << "made again from the file, but not counted as a new picture";
    field.reset();
}

// The count of live pictures and their bytes: four a pixel at the density the picture was made
// at, made again when the density changes, and gone with the last holder of each picture.
TEST_F(TextureCacheTest, LivePicturesAndTheirBytesAreCounted) {
    const size_t count = zb::Texture::liveCount(), bytes = zb::Texture::liveBytes();
    auto pixels = [](const zb::Texture& t) {
        return static_cast<size_t>(t.pixelWidth()) * static_cast<size_t>(t.pixelHeight()) * 4;
    };
    {
        zb::TextureCache cache(renderer_.get(), ZB_TEST_ASSETS, 2.0f);
        zb::TexturePtr field = cache.get("back/Field0.png");
        ASSERT_NE(field, nullptr);
        cache.get("back/Field0.png");
        EXPECT_EQ(cache.get("no/such.png"), nullptr);
        EXPECT_EQ(zb::Texture::liveCount(), count + 1);
        EXPECT_EQ(zb::Texture::liveBytes(), bytes + pixels(*field));
        cache.setPixelDensity(2.0f);
        EXPECT_EQ(zb::Texture::liveBytes(), bytes + pixels(*field))
            << "the new pixels, not the old";

        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 30, 10, 32, SDL_PIXELFORMAT_ARGB8888);
        zb::TexturePtr text = cache.fromSurface(s);
        SDL_FreeSurface(s);
        EXPECT_EQ(zb::Texture::liveCount(), count + 2);
        EXPECT_EQ(zb::Texture::liveBytes(), bytes + pixels(*field) + 30 * 10 * 4);
        text.reset();
        EXPECT_EQ(zb::Texture::liveCount(), count + 1)
            << "a picture of no cache goes with its holder";
    }
    EXPECT_EQ(zb::Texture::liveCount(), count);
    EXPECT_EQ(zb::Texture::liveBytes(), bytes);
}

// A screen's pictures decoded side by side: each named picture is cached once, exactly as get()
// makes it, and a missing one is refused afterwards as get() refuses it.
TEST_F(TextureCacheTest, PreloadingManyAtOnceGivesThePicturesGetWouldMake) {
    const std::vector<std::string> names = {"back/Field0.png", "back/Field1.png", "back/back1.png",
                                            "back/Field0.png", "no/such.png", "button/Game0.png"};
    zb::TextureCache together(renderer_.get(), ZB_TEST_ASSETS, 2.0f);
    together.preloadAll(names);
    EXPECT_EQ(together.decodes(), 5u) << "a name given twice is read once";
    zb::TextureCache oneByOne(renderer_.get(), ZB_TEST_ASSETS, 2.0f);
    for (const char* n : {"back/Field0.png", "back/Field1.png", "back/back1.png",
                          "button/Game0.png"}) {
        zb::TexturePtr a = together.get(n), b = oneByOne.get(n);
        ASSERT_NE(a, nullptr) << n;
        ASSERT_NE(b, nullptr) << n;
        EXPECT_EQ(a->pixelWidth(), b->pixelWidth()) << n;
        EXPECT_EQ(a->size().height, b->size().height) << n;
    }
    EXPECT_EQ(together.decodes(), 5u) << "nothing read again";
    EXPECT_EQ(together.get("no/such.png"), nullptr);
    EXPECT_EQ(together.decodes(), 5u) << "a missing picture is not tried again";
}

// The next screen's pictures decoded on a worker: each once, whether it is asked for while its
// decode may still be under way or after the frame thread took it in; a missing one is refused
// afterwards as get() refuses it; and a cache let go with decodes under way waits for them.
TEST_F(TextureCacheTest, PreloadingInTheBackgroundDecodesEachPictureOnce) {
    const std::vector<std::string> names = {"back/Field0.png", "back/Field1.png", "no/such.png",
                                            "back/Field0.png", "button/Game0.png"};
    zb::TextureCache cache(renderer_.get(), ZB_TEST_ASSETS, 2.0f);
    zb::TexturePtr loaded = cache.get("button/Game0.png");
    cache.preloadInBackground(names);
    EXPECT_EQ(cache.backgroundPending(), 3u)
        << "a name twice, or one loaded already, is asked once";
    zb::TexturePtr asked = cache.get("back/Field1.png");
    ASSERT_NE(asked, nullptr);
    cache.finishBackground();
    EXPECT_EQ(cache.backgroundPending(), 0u);
    EXPECT_EQ(cache.decodes(), 4u);
    EXPECT_EQ(cache.get("back/Field1.png"), asked);
    EXPECT_EQ(cache.get("button/Game0.png"), loaded);
    zb::TexturePtr field = cache.get("back/Field0.png");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->pixelWidth(), zb::TextureCache(renderer_.get(), ZB_TEST_ASSETS, 2.0f)
                                       .get("back/Field0.png")
                                       ->pixelWidth());
    EXPECT_EQ(cache.get("no/such.png"), nullptr);
    EXPECT_EQ(cache.decodes(), 4u) << "nothing read again";
    zb::TextureCache leaving(renderer_.get(), ZB_TEST_ASSETS, 2.0f);
    leaving.preloadInBackground(names);
}

}  // namespace
