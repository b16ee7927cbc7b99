#include "engine/texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/log.h"
#include "engine/renderer.h"

namespace zb {

Texture::Texture(SDL_Texture* tex, int w, int h, float contentScale)
    : tex_(tex), w_(w), h_(h), size_{w / contentScale, h / contentScale} {}

Texture::~Texture() {
    if (tex_) SDL_DestroyTexture(tex_);
}

TextureCache::TextureCache(Renderer* renderer, std::string assetRoot, float contentScale)
    : renderer_(renderer), root_(std::move(assetRoot)), scale_(contentScale) {}

std::string TextureCache::pathOf(const std::string& name) const {
    return root_.empty() ? name : root_ + "/" + name;
}

TexturePtr TextureCache::fromSurface(SDL_Surface* surface) {
    if (!surface) return nullptr;
    SDL_Texture* t = nullptr;
    if (renderer_) {
        t = SDL_CreateTextureFromSurface(renderer_->handle(), surface);
        if (!t) {
            ZB_LOGE("cannot make a texture: %s", SDL_GetError());
            return nullptr;
        }
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    }
    return std::make_shared<Texture>(t, surface->w, surface->h, scale_);
}

TexturePtr TextureCache::get(const std::string& name) {
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    if (failed_.count(name)) return nullptr;
    SDL_Surface* s = IMG_Load(pathOf(name).c_str());
    if (!s) {
        failed_.insert(name);
        ZB_LOGE("missing or unreadable picture \"%s\": %s", name.c_str(), IMG_GetError());
        return nullptr;
    }
    TexturePtr t = fromSurface(s);
    SDL_FreeSurface(s);
    if (!t) {
        failed_.insert(name);
        return nullptr;
    }
    cache_[name] = t;
    return t;
}

TexturePtr TextureCache::fromMemory(const std::vector<unsigned char>& bytes,
                                    const std::string& label) {
    if (bytes.empty()) {
        ZB_LOGW("picture \"%s\" is empty", label.c_str());
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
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
    std::erase_if(cache_, [](auto& kv) { return kv.second.use_count() == 1; });
}

}  // namespace zb
