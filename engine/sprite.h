// A node that shows one picture from the texture cache, centred on its position by default.
#pragma once

#include <string>

#include "engine/node.h"
#include "engine/texture.h"

namespace zb {

class Sprite : public Node {
  public:
    // Never null: a picture that cannot be loaded gives an empty sprite (logged by the cache).
    static std::shared_ptr<Sprite> create(const std::string& name);
    static std::shared_ptr<Sprite> createWithTexture(TexturePtr texture);
    Sprite();

    void setTexture(const std::string& name);
    void setTexture(TexturePtr texture);
    const TexturePtr& texture() const { return texture_; }
    const std::string& textureName() const { return textureName_; }
    void draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const override;

  private:
    TexturePtr texture_;
    std::string textureName_;
};

}  // namespace zb
