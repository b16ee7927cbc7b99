// Pictures on the GPU (or in the software renderer) and the cache that loads them by asset name.
// A picture that is missing or does not decode is logged once, counted as an error and drawn as
// nothing; it never stops the game.
#pragma once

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
    Texture(SDL_Texture* tex, int pixelWidth, int pixelHeight, float contentScale);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    SDL_Texture* handle() const { return tex_; }
    int pixelWidth() const { return w_; }
    int pixelHeight() const { return h_; }
    // Size in design points (pixels / content scale).
    Size size() const { return size_; }

  private:
    SDL_Texture* tex_;
    int w_, h_;
    Size size_;
};
using TexturePtr = std::shared_ptr<Texture>;

class TextureCache {
  public:
    TextureCache(Renderer* renderer, std::string assetRoot, float contentScale);
    // Loads (once) and returns the picture at assets/<name>; null when it cannot be had.
    TexturePtr get(const std::string& name);
    bool preload(const std::string& name) { return get(name) != nullptr; }
    // Decodes PNG or JPEG bytes (a picture that arrived over the network); null on bad bytes.
    TexturePtr fromMemory(const std::vector<unsigned char>& bytes, const std::string& label);
    // Turns a CPU surface into a texture; the surface stays the caller's.
    TexturePtr fromSurface(SDL_Surface* surface);
    void removeUnused();
    const std::string& assetRoot() const { return root_; }
    std::string pathOf(const std::string& name) const;
    float contentScale() const { return scale_; }

  private:
    Renderer* renderer_;
    std::string root_;
    float scale_;
    std::map<std::string, TexturePtr> cache_;
    std::set<std::string> failed_;
};

}  // namespace zb
