// What the ranking screens' tests share: presses through the real touch path, and the list's
// rows read back from the nodes the screen drew.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/scene_factory.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "support/test_director.h"

namespace zbtest {

// Stands in for the screens the ranking screens lead to: each build of one is counted.
inline void countScenesBuilt(std::map<zabolin::SceneId, int>& built,
                             std::initializer_list<zabolin::SceneId> ids) {
    zabolin::SceneFactory::clear();
    for (zabolin::SceneId id : ids)
        zabolin::SceneFactory::add(id, [&built, id] {
            ++built[id];
            auto s = zb::Scene::create();
            s->addChild(zb::Layer::create());
            return s;
        });
}

inline void tapAt(zb::Director& d, zb::Vec2 at) {
    d.events().touchesBegan({touchAt(at.x, at.y)});
    d.events().touchesEnded({touchAt(at.x, at.y)});
}

// A press and release on the middle of `n`, wherever it sits in the tree.
inline void tapNode(zb::Director& d, const zb::Node* n) {
    tapAt(d, n->parent()->convertToWorldSpace(n->position()));
}

inline int count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

// One drawn row: "Gray", "White" or "Own" (the player's); "medal 1".."medal 3" or the rank text;
// the name; the score with its unit.
struct RowSeen {
    std::string background, mark, name, score;
    bool operator==(const RowSeen&) const = default;
};

inline std::string pictureName(const std::string& file) {
    const size_t slash = file.rfind('/'), dot = file.rfind('.');
    return file.substr(slash + 1, dot - slash - 1);
}

inline bool isRowBackground(const std::string& picture) {
    return picture == "Gray" || picture == "White" || picture == "Own";
}

// The rows the list's container shows, from the top, told apart by their height in it and read
// by where each text sits: the mark on the left, the name from x 150, the score (its number and
// unit left to right) up to x 460. Hidden nodes show no row.
inline std::map<float, RowSeen, std::greater<>> rowsByHeight(const zb::Node& container) {
    std::map<float, RowSeen, std::greater<>> byY;
    std::map<float, std::map<float, std::string>, std::greater<>> scoreParts;
    for (const auto& c : container.children()) {
        if (!c->visible()) continue;
        const float x = c->position().x, y = c->position().y;
        RowSeen& row = byY[y];
        if (auto* s = dynamic_cast<const zb::Sprite*>(c.get())) {
            const std::string name = pictureName(s->textureName());
            if (isRowBackground(name))
                row.background = name;
            else
                row.mark = "medal " + name;
        } else if (auto* l = dynamic_cast<const zb::Label*>(c.get())) {
            if (x < 100)
                row.mark = l->string();
            else if (x < 300)
                row.name = l->string();
            else
                scoreParts[y][x] = l->string();
        }
    }
    for (const auto& [y, parts] : scoreParts)
        for (const auto& [x, text] : parts) byY[y].score += text;
    return byY;
}

inline std::vector<RowSeen> rowsOf(const zb::Node& container) {
    std::vector<RowSeen> rows;
    for (auto& [y, row] : rowsByHeight(container)) rows.push_back(row);
    return rows;
}

// The background of the top row shown.
inline const zb::Node* topRowBackground(const zb::Node& container) {
    const zb::Node* top = nullptr;
    for (const auto& c : container.children())
        if (c->visible() && dynamic_cast<const zb::Sprite*>(c.get()) &&
            (!top || c->position().y > top->position().y))
            top = c.get();
    return top;
}

// A character of the Japanese scripts (kana, kanji, their punctuation and full-width forms).
inline bool hasJapanese(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0xE0 || b > 0xEF || i + 2 >= text.size()) continue;
        const unsigned cp = (b & 0x0Fu) << 12 |
                            (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                            (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        if ((cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xFF00 && cp <= 0xFFEF)) return true;
    }
    return false;
}

// Every label's text under `n`, however deep.
inline void labelTexts(const zb::Node& n, std::vector<std::string>& out) {
    if (auto* l = dynamic_cast<const zb::Label*>(&n)) out.push_back(l->string());
    for (const auto& c : n.children()) labelTexts(*c, out);
}

}  // namespace zbtest
