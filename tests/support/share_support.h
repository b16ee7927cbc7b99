// What sharing leaves behind for a test to look at: the header of a picture file the game wrote,
// and the line shown over the running scene.
#pragma once

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "engine/director.h"
#include "engine/label.h"
#include "engine/picture_file.h"
#include "native/share.h"

namespace zbtest {

inline std::optional<zb::PictureHeader> headerOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return zb::readPictureHeader(std::string(std::istreambuf_iterator<char>(in), {}));
}

// The share toast shown now, its lines joined by "\n", or "" when none is.
inline std::string shownNotice() {
    zb::Scene* s = zb::Director::get()->runningScene();
    zb::Node* n = s ? s->getChildByTag(zabolin::kShareNoticeTag) : nullptr;
    if (!n) return "";
    std::string lines;
    for (const auto& c : n->children())
        if (auto* l = dynamic_cast<zb::Label*>(c.get()))
            lines += (lines.empty() ? "" : "\n") + l->string();
    return lines;
}

}  // namespace zbtest
