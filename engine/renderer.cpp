/*
 * Turns drawing in design points, y up, into SDL calls in pixels, y down. setOutput fixes one
 * scale and offset, and toPixels applies them to sprites, rectangles and clips alike. A frame
 * starts with beginFrame, which resets target and clip and paints the letterbox bars; sprites,
 * fills and nested clips follow, and present shows the result. Textures go through SDL's copy
 * calls where the transform allows it and through two triangles otherwise. While a capture list is
 * set, textures, rectangle fills, clips and target changes are also appended to it in drawing
 * order.
 */
#include "engine/renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/texture.h"

namespace zb {
namespace {
// Rounds to the nearest step, since the cast alone would truncate: 0.5 gives 127.5 + 0.5 = 128.
// The clamp keeps opacities outside 0 to 1 from wrapping around in the 8-bit result.
Uint8 toAlpha(float opacity) {
    return static_cast<Uint8>(std::clamp(opacity * 255.0f + 0.5f, 0.0f, 255.0f));
}
}  // namespace

// Where SDL's rotated copy puts a quad of `size` points under `world`, and at which clockwise
// angle in degrees.
Renderer::PlainCopy Renderer::plainCopy(const Affine& world, Size size) const {
    // SDL turns the copy about the centre of its destination, so the rectangle is built around the
    // transformed centre at its unrotated size; a transformed corner would be the wrong anchor
    // once the sprite is turned.
    const Vec2 c = toPixels(world.apply({size.width * 0.5f, size.height * 0.5f}));
    const float w = size.width * std::hypot(world.a, world.b) * scale_;
    const float h = size.height * std::hypot(world.c, world.d) * scale_;
    // The sign flips because design angles run anticlockwise and SDL's clockwise: a = 0, b = 1
    // gives -90. Without rotation the result is -0.0, which still equals 0.0 in drawTexture's test
    // for the plain copy.
    return {c.x - w * 0.5f, c.y - h * 0.5f, w, h,
            -std::atan2(world.b, world.a) * 180.0 / 3.14159265358979323846};
}

// Takes the values already computed for SDL, so the noted step matches the drawn one to the pixel.
void Renderer::note(SDL_Texture* tex, Size points, const PlainCopy& copy, Color3 tint,
                    Uint8 alpha) const {
    if (capture_)
        capture_->push_back(
            DrawCall::copy(tex, points, copy.x, copy.y, copy.w, copy.h, copy.angle, tint, alpha));
}

// The factories build on each other: clip sets the rectangle, fill adds tint and alpha, copy and
// geometry add the texture. Each overwrites the kind left by the one it called, so that assignment
// has to come after the call.
DrawCall DrawCall::copy(SDL_Texture* texture, Size points, float x, float y, float w, float h,
                        double angle, Color3 tint, uint8_t alpha) {
    DrawCall c = fill(x, y, w, h, tint, alpha);
    c.kind = Kind::Copy;
    c.texture = texture;
    c.points = points;
    c.angle = angle;
    return c;
}

// The rectangle stays zero because the corners carry the positions. Taking a reference to an array
// of exactly four keeps the copy within c.corners.
DrawCall DrawCall::geometry(SDL_Texture* texture, const Corner (&corners)[4], Color3 tint,
                            uint8_t alpha) {
    DrawCall c = fill(0, 0, 0, 0, tint, alpha);
    c.kind = Kind::Geometry;
    c.texture = texture;
    std::copy(std::begin(corners), std::end(corners), c.corners);
    return c;
}

DrawCall DrawCall::fill(float x, float y, float w, float h, Color3 tint, uint8_t alpha) {
    DrawCall c = clip(x, y, w, h);
    c.kind = Kind::Fill;
    c.tint = tint;
    c.alpha = alpha;
    return c;
}

DrawCall DrawCall::clip(float x, float y, float w, float h) {
    DrawCall c;
    c.kind = Kind::Clip;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    return c;
}

DrawCall DrawCall::target(SDL_Texture* texture) {
    DrawCall c;
    c.kind = Kind::Target;
    c.texture = texture;
    return c;
}

Renderer::Renderer(SDL_Renderer* sdl, int pixelWidth, int pixelHeight, Size design) : sdl_(sdl) {
    setOutput(pixelWidth, pixelHeight, design);
}

// The SDL renderer is not destroyed here; whoever passed it in keeps it and must let it outlive
// this object.
Renderer::~Renderer() = default;

// Fits the whole design area into the output and centres it. A 320 x 480 design in 1080 x 1920
// pixels gets min(3.375, 4) = 3.375, hence offX_ = 0 and offY_ = (1920 - 1620) / 2 = 150.
void Renderer::setOutput(int pixelWidth, int pixelHeight, Size design) {
    pw_ = pixelWidth;
    ph_ = pixelHeight;
    design_ = design;
    // An empty output or design keeps the previous scale and offsets, so scale_ stays positive and
    // toDesign can divide by it.
    if (design.width <= 0 || design.height <= 0 || pw_ <= 0 || ph_ <= 0) return;
    scale_ = std::min(pw_ / design.width, ph_ / design.height);
    offX_ = (pw_ - design.width * scale_) * 0.5f;
    offY_ = (ph_ - design.height * scale_) * 0.5f;
}

// Flips y about the design height: with a scale of 3.375 and offY_ = 150, the origin of a
// 480-point-high design lands at pixel row 150 + 1620 = 1770.
Vec2 Renderer::toPixels(Vec2 d) const {
    return {offX_ + d.x * scale_, offY_ + (design_.height - d.y) * scale_};
}

// Exact inverse of toPixels, so any change to one must be mirrored in the other. Points on the
// letterbox bars give coordinates outside the design area; nothing is clamped.
Vec2 Renderer::toDesign(float px, float py) const {
    return {(px - offX_) / scale_, design_.height - (py - offY_) / scale_};
}

// Must run before the frame's other drawing: a target or clip left from earlier would otherwise
// still apply, and clips_ would still count as nested.
void Renderer::beginFrame(Color3 letterbox) {
    SDL_SetRenderTarget(sdl_, nullptr);
    SDL_RenderSetClipRect(sdl_, nullptr);
    clipDepth_ = 0;
    // Black behind every screen, where its pictures leave the stage bare, as on the phone; the
    // bars beside a design area narrower or shorter than the window in the letterbox colour.
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
    SDL_RenderClear(sdl_);
    // The bars lie outside the viewport, so they have to be filled before clipToViewport cuts that
    // area off.
    const Rect v = viewport();
    const float right = v.maxX(), bottom = v.maxY();
    const SDL_FRect bars[] = {{0, 0, v.minX(), static_cast<float>(ph_)},
                              {right, 0, pw_ - right, static_cast<float>(ph_)},
                              {0, 0, static_cast<float>(pw_), v.minY()},
                              {0, bottom, static_cast<float>(pw_), ph_ - bottom}};
    // The bars replace the black beneath them and need no blending. Leftovers under half a pixel,
    // which rounding in the scale can produce, are skipped.
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl_, letterbox.r, letterbox.g, letterbox.b, 255);
    for (const SDL_FRect& bar : bars)
        if (bar.w >= 0.5f && bar.h >= 0.5f) SDL_RenderFillRectF(sdl_, &bar);
    // fillRoundedBand sets no blend mode of its own, and SDL blends untextured geometry by the
    // renderer's mode, so a translucent focus ring depends on this line.
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    clipToViewport();
}

// SDL clips in whole pixels, hence the rounding. The change is noted too, since a replay of the
// capture would otherwise draw under a different clip.
void Renderer::clipToViewport() const {
    const Rect v = viewport();
    const SDL_Rect px{
        static_cast<int>(std::floor(v.minX())), static_cast<int>(std::floor(v.minY())),
        static_cast<int>(std::ceil(v.size.width)), static_cast<int>(std::ceil(v.size.height))};
    SDL_RenderSetClipRect(sdl_, &px);
    if (capture_)
        capture_->push_back(DrawCall::clip(static_cast<float>(px.x), static_cast<float>(px.y),
                                           static_cast<float>(px.w), static_cast<float>(px.h)));
}

void Renderer::drawTexture(const Texture& tex, const Affine& world, float opacity,
                           Color3 tint) const {
    // Rotation and scale without skew or mirroring (nearly every sprite) goes through SDL's own
    // rotated copy; anything else is drawn as two textured triangles.
    const float sx = std::hypot(world.a, world.b), sy = std::hypot(world.c, world.d);
    // Dot product of the transformed axes, zero when they are perpendicular. Comparing it with
    // 1e-4 times both lengths makes the test independent of scale and allows about 0.006 degrees
    // of deviation.
    const float skew = world.a * world.c + world.b * world.d;
    // Negative for a mirrored sprite, such as a = -1, d = 1, and zero for one scaled flat; both
    // take the triangle path.
    const float det = world.a * world.d - world.b * world.c;
    if (tex.handle() && det > 0 && std::fabs(skew) <= 1e-4f * sx * sy) {
        if (opacity <= 0.0f) return;
        const PlainCopy copy = plainCopy(world, tex.size());
        const Uint8 alpha = toAlpha(opacity);
        // Tint and alpha are state of the texture and outlast the call, so both are set for every
        // copy; a sprite sharing the texture would otherwise inherit the last one's.
        SDL_SetTextureColorMod(tex.handle(), tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(tex.handle(), alpha);
        const SDL_FRect dst{copy.x, copy.y, copy.w, copy.h};
        // Unrotated (most sprites): the plain copy, which the software renderer blits directly.
        if (copy.angle == 0.0)
            SDL_RenderCopyF(sdl_, tex.handle(), nullptr, &dst);
        else
            SDL_RenderCopyExF(sdl_, tex.handle(), nullptr, &dst, copy.angle, nullptr,
                              SDL_FLIP_NONE);
        note(tex.handle(), tex.size(), copy, tint, alpha);
        return;
    }
    // The whole texture as one region. A texture without a handle also arrives here and is dropped
    // by the null check there.
    drawTextureRegion(tex.handle(), tex.pixelWidth(), tex.pixelHeight(), 0, 0,
                      static_cast<float>(tex.pixelWidth()), static_cast<float>(tex.pixelHeight()),
                      tex.size(), world, opacity, tint);
}

void Renderer::drawTextureRegion(SDL_Texture* tex, int texW, int texH, float sx, float sy, float sw,
                                 float sh, Size size, const Affine& world, float opacity,
                                 Color3 tint) const {
    if (!tex || opacity <= 0.0f || texW <= 0 || texH <= 0) return;
    const SDL_Color col{tint.r, tint.g, tint.b, toAlpha(opacity)};
    // Texture pixels become fractions of the texture: a region 64 wide starting at 32 in a
    // 256-pixel texture spans u from 0.125 to 0.375.
    const float u0 = sx / texW, u1 = (sx + sw) / texW;
    const float v0 = sy / texH, v1 = (sy + sh) / texH;  // v0 is the picture's top row
    const Vec2 local[4] = {{0, 0}, {size.width, 0}, {size.width, size.height}, {0, size.height}};
    // Pairs with local, which runs anticlockwise from the bottom left. Design y points up while
    // texture rows run down, so the bottom corners take v1; changing one order without the other
    // flips the picture.
    const float uv[4][2] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = toPixels(world.apply(local[i]));
        v[i].position = {p.x, p.y};
        v[i].color = col;
        v[i].tex_coord = {uv[i][0], uv[i][1]};
    }
    // Two triangles sharing the diagonal from bottom left to top right.
    static const int kQuad[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(sdl_, tex, v, 4, kQuad, 6);
    if (capture_) {
        DrawCall::Corner corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = {v[i].position.x, v[i].position.y, v[i].tex_coord.x, v[i].tex_coord.y};
        capture_->push_back(DrawCall::geometry(tex, corners, tint, col.a));
    }
}

void Renderer::fillRect(const Rect& r, Color3 c, float opacity) const {
    if (opacity <= 0.0f) return;
    // The flip makes the design rectangle's top left (minX, maxY) the pixel rectangle's top left,
    // which keeps width and height positive.
    const Vec2 a = toPixels({r.minX(), r.maxY()});
    const Vec2 b = toPixels({r.maxX(), r.minY()});
    SDL_FRect fr{a.x, a.y, b.x - a.x, b.y - a.y};
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl_, c.r, c.g, c.b,
                           static_cast<Uint8>(std::clamp(opacity * 255.0f, 0.0f, 255.0f)));
    SDL_RenderFillRectF(sdl_, &fr);
    if (capture_)
        capture_->push_back(
            DrawCall::fill(fr.x, fr.y, fr.w, fr.h, c,
                           static_cast<Uint8>(std::clamp(opacity * 255.0f, 0.0f, 255.0f))));
}

namespace {
// The focus ring: a warm brown band with a white one outside it, so that it shows on light and
// dark pictures alike, its corners as round as a button's.
constexpr float kRingGap = 4.0f;      // points between the picture and the ring
constexpr float kRingOuter = 2.0f;    // points of white
constexpr float kRingInner = 4.0f;    // points of brown
constexpr float kRingRadius = 14.0f;  // points, of the outer edge's corners
// Segments per quarter circle. Each corner yields nine points including both ends, so an outline
// has 36 whatever its radius.
constexpr int kCornerSteps = 8;
constexpr Color3 kRingBrown{138, 100, 74};

// The outline of a rounded rectangle, corner by corner, anticlockwise from the right edge's top.
std::vector<Vec2> roundedOutline(const Rect& r, float radius) {
    // A radius over half the shorter side would make corners overlap: 14 on a rectangle 20 wide
    // becomes 10. A negative one, possible for a thick band's inner edge, becomes 0 and gives
    // square corners.
    radius = std::max(0.0f, std::min({radius, r.size.width / 2, r.size.height / 2}));
    const Vec2 centres[4] = {{r.maxX() - radius, r.maxY() - radius},
                             {r.minX() + radius, r.maxY() - radius},
                             {r.minX() + radius, r.minY() + radius},
                             {r.maxX() - radius, r.minY() + radius}};
    std::vector<Vec2> out;
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i <= kCornerSteps; ++i) {
            // Counts in quarter turns: c = 1, i = 4 is 1.5 of them, or 135 degrees, the middle of
            // the top left corner. The straight edges arise from joining one corner's last point
            // to the next one's first.
            const double a = (c + static_cast<double>(i) / kCornerSteps) * 3.14159265358979 / 2;
            out.push_back({centres[c].x + radius * static_cast<float>(std::cos(a)),
                           centres[c].y + radius * static_cast<float>(std::sin(a))});
        }
    return out;
}
}  // namespace

// A band `thickness` wide inside the rounded rectangle `outer`, as triangles between its outer
// and inner outlines.
void Renderer::fillRoundedBand(const Rect& outer, float radius, float thickness, Color3 c,
                               float opacity) const {
    const Rect inner{{outer.minX() + thickness, outer.minY() + thickness},
                     {outer.size.width - 2 * thickness, outer.size.height - 2 * thickness}};
    const std::vector<Vec2> o = roundedOutline(outer, radius);
    // Reducing the radius by the thickness keeps both arcs on the same centres, so the band is
    // equally wide round the corners. Both outlines have the same number of points, which lets the
    // loop pair them by index.
    const std::vector<Vec2> in = roundedOutline(inner, radius - thickness);
    const SDL_Color col{c.r, c.g, c.b, toAlpha(opacity)};
    std::vector<SDL_Vertex> v;
    std::vector<int> idx;
    for (size_t i = 0; i < o.size(); ++i) {
        const Vec2 po = toPixels(o[i]), pi = toPixels(in[i]);
        v.push_back({{po.x, po.y}, col, {0, 0}});
        v.push_back({{pi.x, pi.y}, col, {0, 0}});
        // Outer points sit at even indices and their inner partners right after them. The modulo
        // joins the last pair to the first and closes the ring: for i = 35, b is 0.
        const int a = static_cast<int>(2 * i), b = static_cast<int>(2 * ((i + 1) % o.size()));
        idx.insert(idx.end(), {a, a + 1, b, b, a + 1, b + 1});
    }
    SDL_RenderGeometry(sdl_, nullptr, v.data(), static_cast<int>(v.size()), idx.data(),
                       static_cast<int>(idx.size()));
}

// Rings the upright bounding box of the transformed corners, so a rotated node gets an unrotated
// ring around its full extent.
void Renderer::drawFocusRing(const Affine& world, Size size, float opacity) const {
    const Vec2 corners[4] = {world.apply({0, 0}), world.apply({size.width, 0}),
                             world.apply({0, size.height}), world.apply({size.width, size.height})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& p : corners) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // The ring reaches 10 points out: a 100 x 40 picture has an outer edge of 120 x 60. The white
    // band takes 2 points, the brown one the next 4, and 4 stay free beside the picture.
    const float out = kRingGap + kRingOuter + kRingInner;
    const Rect outer{{x0 - out, y0 - out}, {x1 - x0 + 2 * out, y1 - y0 + 2 * out}};
    fillRoundedBand(outer, kRingRadius, kRingOuter, kWhite, opacity);
    const Rect inner{{outer.minX() + kRingOuter, outer.minY() + kRingOuter},
                     {outer.size.width - 2 * kRingOuter, outer.size.height - 2 * kRingOuter}};
    fillRoundedBand(inner, kRingRadius - kRingOuter, kRingInner, kRingBrown, opacity);
}

// Stores the intersection with the clip below, in design points, so a child can never draw outside
// its parent's clip and the top entry alone describes the clip in force.
void Renderer::pushClip(const Rect& designRect) {
    Rect r = designRect;
    if (clipDepth_ > 0) {
        const Rect& o = clips_[clipDepth_ - 1];
        const float x0 = std::max(r.minX(), o.minX()), y0 = std::max(r.minY(), o.minY());
        const float x1 = std::min(r.maxX(), o.maxX()), y1 = std::min(r.maxY(), o.maxY());
        // Rectangles that do not meet give size zero, not a negative one, which a DrawCall would
        // read as no clipping.
        r = {{x0, y0}, {std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)}};
    }
    if (clipDepth_ < 8) clips_[clipDepth_++] = r;
    const Vec2 a = toPixels({r.minX(), r.maxY()});
    const Vec2 b = toPixels({r.maxX(), r.minY()});
    SDL_Rect px{static_cast<int>(std::floor(a.x)), static_cast<int>(std::floor(a.y)),
                static_cast<int>(std::ceil(b.x - a.x)), static_cast<int>(std::ceil(b.y - a.y))};
    SDL_RenderSetClipRect(sdl_, &px);
    if (capture_)
        capture_->push_back(DrawCall::clip(static_cast<float>(px.x), static_cast<float>(px.y),
                                           static_cast<float>(px.w), static_cast<float>(px.h)));
}

// With no node clip left, the design area's clip returns; an extra pop therefore does no more than
// set it again.
void Renderer::popClip() {
    if (clipDepth_ > 0) --clipDepth_;
    if (clipDepth_ == 0) {
        clipToViewport();
        return;
    }
    // Takes the parent off as well and pushes it again, so that pushClip sends it to SDL and notes
    // it. From depth 2 the count goes 1, 0, 1. Intersecting it again with its own parent changes
    // nothing.
    Rect r = clips_[--clipDepth_];
    pushClip(r);
}

void Renderer::flush() {
    SDL_RenderFlush(sdl_);
}

// SDL does not promise to keep the back buffer's contents after this, so the next frame has to be
// drawn in full.
void Renderer::present() {
    SDL_RenderPresent(sdl_);
}

// Reads whichever target is set, at the size last given to setOutput. The surface's own pitch is
// passed because its rows may be padded beyond three bytes per pixel.
SDL_Surface* Renderer::readFrame() const {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pw_, ph_, 24, SDL_PIXELFORMAT_RGB24);
    if (!s) return nullptr;
    if (SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGB24, s->pixels, s->pitch) != 0) {
        ZB_LOGE("cannot read the frame back: %s", SDL_GetError());
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}

// Sized for the output of this moment; after setOutput changes it, a new texture is needed. The
// renderer keeps no pointer to it, so the caller has to destroy it. Null when SDL cannot create
// it.
SDL_Texture* Renderer::createTarget() const {
    SDL_Texture* t =
        SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pw_, ph_);
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

// The switch comes before the clip, in SDL and in the capture, because a clip belongs to the
// target that is current when it is set.
void Renderer::setTarget(SDL_Texture* target) const {
    SDL_SetRenderTarget(sdl_, target);
    if (capture_) capture_->push_back(DrawCall::target(target));
    // A texture of the output's size takes the same clip; back on the screen SDL restores it.
    if (target) clipToViewport();
}

// Converts into a copy and frees only that; the surface passed in stays the caller's. Null is
// accepted, so a failed readFrame can be handed on directly.
bool savePngNoAlpha(SDL_Surface* surface, const std::string& path) {
    if (!surface) return false;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0);
    if (!rgb) {
        ZB_LOGE("cannot convert the picture for %s: %s", path.c_str(), SDL_GetError());
        return false;
    }
    const bool ok = IMG_SavePNG(rgb, path.c_str()) == 0;
    if (!ok) ZB_LOGE("cannot write %s: %s", path.c_str(), IMG_GetError());
    SDL_FreeSurface(rgb);
    return ok;
}

}  // namespace zb
