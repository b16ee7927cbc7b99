// Draws textured quads and filled rectangles in design points onto an SDL renderer: a window's
// (GL or software) or, headless, a software renderer on a memory surface. Maps design points to
// pixels with letterboxing, and reads the finished frame back for screenshots.
#pragma once

#include <string>
#include <vector>

#include "engine/types.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace zb {

class Node;
class Texture;

// One step of drawing a frame, as plain SDL calls do it (benchmarks replay these).
struct DrawCall {
    enum class Kind : uint8_t {
        Copy,      // `texture` into x, y, w, h turned `angle` (SDL_RenderCopyF or ...ExF)
        Geometry,  // `texture` over `corners`, as two triangles (SDL_RenderGeometry)
        Fill,      // x, y, w, h filled with `tint`, blended at `alpha`
        Clip,      // clipping to x, y, w, h from here on; w < 0: no clipping
        Target,    // drawing into `texture` from here on (null: the screen)
    };
    struct Corner {
        float x, y;  // pixels
        float u, v;  // texture coordinates
    };
    Kind kind = Kind::Copy;
    SDL_Texture* texture = nullptr;
    Size points;                       // Copy: what the picture covers, in design points
    float x = 0, y = 0, w = 0, h = 0;  // pixels
    double angle = 0;                  // clockwise degrees
    Color3 tint;
    uint8_t alpha = 255;
    Corner corners[4] = {};

    static DrawCall copy(SDL_Texture* texture, Size points, float x, float y, float w, float h,
                         double angle, Color3 tint, uint8_t alpha);
    static DrawCall geometry(SDL_Texture* texture, const Corner (&corners)[4], Color3 tint,
                             uint8_t alpha);
    static DrawCall fill(float x, float y, float w, float h, Color3 tint, uint8_t alpha);
    static DrawCall clip(float x, float y, float w, float h);
    static DrawCall target(SDL_Texture* texture);
};

class Renderer {
  public:
    // `surface` non-null: headless rendering into that surface (the renderer does not own it).
    Renderer(SDL_Renderer* sdl, int pixelWidth, int pixelHeight, Size design);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    SDL_Renderer* handle() const { return sdl_; }
    void setOutput(int pixelWidth, int pixelHeight, Size design);
    int pixelWidth() const { return pw_; }
    int pixelHeight() const { return ph_; }
    float pixelsPerPoint() const { return scale_; }
    // Where the design area lies in the output, in pixels from the top-left; nothing is drawn
    // outside it (the letterbox bars keep the letterbox colour).
    Rect viewport() const {
        return {{offX_, offY_}, {design_.width * scale_, design_.height * scale_}};
    }

    void beginFrame(Color3 letterbox);
    void drawTexture(const Texture& tex, const Affine& world, float opacity, Color3 tint) const;
    // Draws a sub-rectangle (in texture pixels) of a texture over `size` points.
    void drawTextureRegion(SDL_Texture* tex, int texW, int texH, float sx, float sy, float sw,
                           float sh, Size size, const Affine& world, float opacity,
                           Color3 tint) const;
    void fillRect(const Rect& r, Color3 c, float opacity) const;
    // A band `thickness` points wide just inside the rounded rectangle `outer` (design points).
    // Not noted in the capture: only the keyboard's focus ring draws it.
    void fillRoundedBand(const Rect& outer, float radius, float thickness, Color3 c,
                         float opacity) const;
    void pushClip(const Rect& designRect);
    void popClip();
    // Hands the batched drawing to the back end (SDL batches it otherwise).
    void flush();
    void present();

    Vec2 toPixels(Vec2 design) const;
    Vec2 toDesign(float px, float py) const;
    // The frame just drawn as a 24-bit RGB surface (caller frees), or null.
    SDL_Surface* readFrame() const;

    // The node with the keyboard's focus: Node::visit rings it right after drawing it, so that
    // whatever is drawn above the node (a window, the fade-out cover) is above its ring too.
    void setHighlight(const Node* node) { highlight_ = node; }
    const Node* highlight() const { return highlight_; }
    // A ring around the `size` points placed by `world`, a little outside them.
    void drawFocusRing(const Affine& world, Size size, float opacity) const;

    // While set, every drawing step is also noted here.
    void setCapture(std::vector<DrawCall>* calls) { capture_ = calls; }

    // Drawing into an offscreen texture of the output's size (scene transitions).
    SDL_Texture* createTarget() const;
    void setTarget(SDL_Texture* target) const;

  private:
    struct PlainCopy {
        float x, y, w, h;  // destination in pixels
        double angle;      // clockwise degrees
    };
    PlainCopy plainCopy(const Affine& world, Size size) const;
    // Clips to the design area: the screen's own clipping with no clip of a node's in force.
    void clipToViewport() const;
    void note(SDL_Texture* tex, Size points, const PlainCopy& copy, Color3 tint,
              uint8_t alpha) const;

    SDL_Renderer* sdl_;
    int pw_ = 0, ph_ = 0;
    Size design_;
    float scale_ = 1.0f;
    float offX_ = 0.0f, offY_ = 0.0f;
    int clipDepth_ = 0;
    Rect clips_[8];
    std::vector<DrawCall>* capture_ = nullptr;
    const Node* highlight_ = nullptr;
};

// Saves a surface as a PNG without an alpha channel. False on failure (logged).
bool savePngNoAlpha(SDL_Surface* surface, const std::string& path);

}  // namespace zb
