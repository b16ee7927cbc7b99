// Pictures on the GPU (or in the software renderer) and the cache that loads them by asset name.
// A picture that is missing or does not decode is logged once, counted as an error and drawn as
// nothing; it never stops the game.
//
// The artwork is drawn at 2x density. Pictures are converted once, when they load, into the
// renderer's own pixel layout and shrunk to the pixel density the window really has (a 480-pixel
// wide window shows one pixel per point), with an area filter: the renderer then copies them
// nearly 1:1 every frame instead of converting and shrinking the 2x artwork each time. When the
// window's pixel density changes, the cached pictures are made again from their files.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/types.h"

struct SDL_Texture;
struct SDL_Surface;

namespace zb {

class Renderer;

class Texture {
  public:
    // `size`: what the picture covers, in design points, whatever its pixel count.
    Texture(SDL_Texture* tex, int pixelWidth, int pixelHeight, Size size);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    SDL_Texture* handle() const { return tex_; }
    int pixelWidth() const { return w_; }
    int pixelHeight() const { return h_; }
    // Size in design points (the artwork's pixels / content scale).
    Size size() const { return size_; }
    // Puts a new picture of the same content in place (the window's density changed).
    void replace(SDL_Texture* tex, int pixelWidth, int pixelHeight);

    // Pictures alive now, from files, the network and text alike, and the bytes their pixels
    // take (four a pixel; none for a picture held without a renderer).
    static size_t liveCount();
    static size_t liveBytes();

  private:
    size_t bytes() const;

    SDL_Texture* tex_;
    int w_, h_;
    Size size_;
};
using TexturePtr = std::shared_ptr<Texture>;

// Shrinks a 32-bit ARGB picture to `w` x `h` pixels (no larger than it is) by averaging the area
// each new pixel covers, weighting colour by alpha so that edges keep no dark fringe. The result
// is a new ARGB8888 surface (caller frees), or null.
SDL_Surface* shrinkArea(SDL_Surface* argb, int w, int h);

class TextureCache {
  public:
    TextureCache(Renderer* renderer, std::string assetRoot, float contentScale);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;
    // Loads (once) and returns the picture at assets/<name>; null when it cannot be had.
    TexturePtr get(const std::string& name);
    bool preload(const std::string& name) { return get(name) != nullptr; }
    // Loads (once) every picture named, the files decoded side by side on worker threads: a
    // screen's preloads cost about the longest file rather than their sum.
    void preloadAll(const std::vector<std::string>& names);
    // For a screen that comes next: starts decoding every picture named that is not loaded yet
    // on a worker thread and returns at once. Their textures are made on the frame thread by
    // takeDecoded, which the director calls every frame, or by get when one is asked for
    // sooner (it then waits for that decode rather than doing it again).
    void preloadInBackground(const std::vector<std::string>& names);
    // Makes the textures of the pictures decoded in the background so far; how many.
    size_t takeDecoded();
    // Waits for every background decode and makes its texture.
    void finishBackground();
    // Pictures asked for in the background whose textures are not made yet.
    size_t backgroundPending() const;
    // Decodes PNG or JPEG bytes (a picture that arrived over the network); null on bad bytes.
    TexturePtr fromMemory(const std::vector<unsigned char>& bytes, const std::string& label);
    // Turns a CPU surface into a texture at the surface's own density; the surface stays the
    // caller's.
    TexturePtr fromSurface(SDL_Surface* surface);
    void removeUnused();
    const std::string& assetRoot() const { return root_; }
    std::string pathOf(const std::string& name) const;
    float contentScale() const { return scale_; }
    // Pixels per design point of the output; pictures from files are made at this density.
    void setPixelDensity(float pixelsPerPoint);
    float pixelDensity() const { return density_; }
    // How many pictures have been decoded from files so far (a cache miss each).
    size_t decodes() const { return decodes_; }

  private:
    // Decoded, converted and shrunk for the current density; null (logged) on failure.
    SDL_Surface* loadSurface(const std::string& name, int& artW, int& artH);
    SDL_Texture* upload(SDL_Surface* surface);
    // Makes the texture of a decoded picture and caches it under `name` (frees `s`); a null `s`
    // marks the name as failed.
    TexturePtr adopt(const std::string& name, SDL_Surface* s, int artW, int artH);
    struct BackgroundLoads;
    // The background decode of `name` made a texture, waiting for it if need be; null when
    // none is under way.
    TexturePtr takeFromBackground(const std::string& name);

    Renderer* renderer_;
    std::string root_;
    float scale_;
    float density_;
    uint32_t format_;  // the renderer's own pixel layout
    std::map<std::string, TexturePtr> cache_;
    std::set<std::string> failed_;
    size_t decodes_ = 0;
    std::unique_ptr<BackgroundLoads> background_;
};

}  // namespace zb
