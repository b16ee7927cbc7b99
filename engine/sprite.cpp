/*
 * Gives a node its picture by name or from a ready texture; both routes end in the texture
 * overload of setTexture, which also sizes the node, and draw skips a null texture.
 */
#include "engine/sprite.h"

#include "engine/director.h"
#include "engine/renderer.h"

namespace zb {

Sprite::Sprite() {
    setAnchor({0.5f, 0.5f});
}

std::shared_ptr<Sprite> Sprite::create(const std::string& name) {
    auto s = std::make_shared<Sprite>();
    s->setTexture(name);
    return s;
}

std::shared_ptr<Sprite> Sprite::createWithTexture(TexturePtr texture) {
    auto s = std::make_shared<Sprite>();
    s->setTexture(std::move(texture));
    return s;
}

void Sprite::setTexture(const std::string& name) {
    textureName_ = name;
    Director* d = Director::get();
    setTexture(d ? d->textures().get(name) : nullptr);
    // The texture overload clears the name, so it has to be stored after that call.
    textureName_ = name;
}

void Sprite::setTexture(TexturePtr texture) {
    texture_ = std::move(texture);
    textureName_.clear();
    setContentSize(texture_ ? texture_->size() : Size{});
}

void Sprite::draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const {
    if (texture_) r.drawTexture(*texture_, world, opacity, tint);
}

}  // namespace zb
