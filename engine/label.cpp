/*
 * Turns text into a texture once and then only draws that texture. Changing the text or its look
 * renders it again through SDL_ttf, with fonts taken from the director's cache, which opens each
 * combination of file, pixel size and outline once. Sizes are given in points and rendered in
 * pixels at the director's content scale, then divided back for the node's size. Without a
 * director, a usable font or any text, the label has size zero and draws nothing.
 */
#include "engine/label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/log.h"
#include "engine/renderer.h"

namespace zb {

// The cache owns the fonts it hands out, so callers must not close them, and it has to go before
// SDL_ttf is shut down.
FontCache::~FontCache() {
    for (auto& e : fonts_) TTF_CloseFont(e.font);
}

TTF_Font* FontCache::get(const std::string& file, int pixelSize, int outlinePx) {
    // Outline width is a setting of the open font itself, so an outlined font needs its own entry:
    // "a.ttf#24#0" and "a.ttf#24#3" are two fonts.
    const std::string key =
        file + "#" + std::to_string(pixelSize) + "#" + std::to_string(outlinePx);
    for (auto& e : fonts_)
        if (e.key == key) return e.font;
    // Failure is noted by file, not by size: after one failed opening no new size of that file is
    // tried or logged again, though sizes already open are still found above.
    if (std::find(failed_.begin(), failed_.end(), file) != failed_.end()) return nullptr;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        ZB_LOGE("the font library does not start: %s", TTF_GetError());
        failed_.push_back(file);
        return nullptr;
    }
    const std::string path = root_.empty() ? file : root_ + "/" + file;
    TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
    if (!f) {
        ZB_LOGE("missing or unreadable font \"%s\": %s", file.c_str(), TTF_GetError());
        failed_.push_back(file);
        return nullptr;
    }
    if (outlinePx > 0) TTF_SetFontOutline(f, outlinePx);
    fonts_.push_back({key, f});
    return f;
}

Label::Label() {
    setAnchor({0.5f, 0.5f});
}

namespace {
// Text is drawn at the content scale, so a label of `size` points uses the font at this size.
int pixelSize(float size, float contentScale) {
    // Size 15 at scale 1.5 is 22.5 and gives 23 pixels; the lower bound keeps tiny sizes from
    // reaching 0.
    return std::max(1, static_cast<int>(std::lround(size * contentScale)));
}
}  // namespace

std::shared_ptr<Label> Label::create(const std::string& text, const std::string& fontFile,
                                     float fontSize) {
    auto l = std::make_shared<Label>();
    l->font_ = fontFile;
    l->size_ = fontSize;
    l->text_ = text;
    // The fields are set directly so that the text is rendered once, not once for each setter.
    l->rebuild();
    return l;
}

bool Label::prepareFont(const std::string& fontFile, float fontSize, const std::string& sample) {
    Director* d = Director::get();
    if (!d) return false;
    TTF_Font* font = d->fonts().get(fontFile, pixelSize(fontSize, d->contentScale()), 0);
    if (!font) return false;
    // The rendered sample is thrown away; what stays is the font's own glyph cache, which makes
    // the first real use of those characters cheaper.
    if (!sample.empty())
        SDL_FreeSurface(TTF_RenderUTF8_Blended(font, sample.c_str(), {0, 0, 0, 255}));
    return true;
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    rebuild();
}

void Label::setTextColor(Color3 c) {
    // The colour is part of the rendered pixels, so a change needs a new texture, unlike the tint
    // passed at drawing time.
    textColor_ = c;
    rebuild();
}

void Label::enableOutline(Color3 c, float width) {
    outlineColor_ = c;
    outline_ = width;
    rebuild();
}

void Label::setAlignment(TextAlign a) {
    align_ = a;
    rebuild();
}

void Label::setMaxLineWidth(float w) {
    wrap_ = w;
    rebuild();
}

namespace {
SDL_Surface* renderText(TTF_Font* f, const std::string& text, SDL_Color c, int wrapPx,
                        TextAlign align, bool multi) {
    if (!multi) return TTF_RenderUTF8_Blended(f, text.c_str(), c);
    // Alignment is kept in the font, which labels share through the cache, so it is set before
    // every wrapped rendering.
    TTF_SetFontWrappedAlign(f, align == TextAlign::Left     ? TTF_WRAPPED_ALIGN_LEFT
                               : align == TextAlign::Center ? TTF_WRAPPED_ALIGN_CENTER
                                                            : TTF_WRAPPED_ALIGN_RIGHT);
    return TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), c, static_cast<Uint32>(wrapPx));
}
}  // namespace

void Label::rebuild() {
    // Dropped first, so that each early return below leaves nothing of the old text to draw.
    texture_.reset();
    Director* d = Director::get();
    if (!d || text_.empty()) {
        setContentSize({0, 0});
        return;
    }
    const float scale = d->contentScale();
    const int px = pixelSize(size_, scale);
    const int outlinePx = static_cast<int>(std::lround(outline_ * scale));
    TTF_Font* font = d->fonts().get(font_, px, 0);
    if (!font) {
        setContentSize({0, 0});
        return;
    }
    const bool multi = wrap_ > 0 || text_.find('\n') != std::string::npos;
    const int wrapPx = static_cast<int>(wrap_ * scale);
    const SDL_Color fg{textColor_.r, textColor_.g, textColor_.b, 255};
    SDL_Surface* inner = renderText(font, text_, fg, wrapPx, align_, multi);
    if (!inner) {
        ZB_LOGW("text does not render: %s", TTF_GetError());
        setContentSize({0, 0});
        return;
    }
    SDL_Surface* result = inner;
    // The outline is a second, wider rendering laid under the fill. At scale 1.5 a width of 2
    // points is 3 pixels, so the fill is copied in at (3, 3). If the outlined font or its
    // rendering fails, the plain fill is used alone.
    if (outlinePx > 0) {
        if (TTF_Font* of = d->fonts().get(font_, px, outlinePx)) {
            const SDL_Color oc{outlineColor_.r, outlineColor_.g, outlineColor_.b, 255};
            if (SDL_Surface* out =
                    renderText(of, text_, oc, wrapPx + 2 * outlinePx, align_, multi)) {
                // Blending lets the outline show through the transparent pixels around the fill's
                // letters.
                SDL_SetSurfaceBlendMode(inner, SDL_BLENDMODE_BLEND);
                SDL_Rect at{outlinePx, outlinePx, inner->w, inner->h};
                SDL_BlitSurface(inner, nullptr, out, &at);
                SDL_FreeSurface(inner);
                result = out;
            }
        }
    }
    texture_ = d->textures().fromSurface(result);
    // Back to points, outline included: 90 pixels at scale 1.5 are 60 points. The surface is
    // measured before it is freed.
    setContentSize({result->w / scale, result->h / scale});
    SDL_FreeSurface(result);
}

void Label::draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const {
    if (texture_) r.drawTexture(*texture_, world, opacity, tint);
}

}  // namespace zb
