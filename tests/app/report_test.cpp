// The report's list of the words on screen: what the last frame drew, in the order it drew them.
#include "app/report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/label.h"
#include "engine/scene.h"
#include "engine/scroll_view.h"
#include "support/test_director.h"

namespace {

constexpr char kFont[] = "Font/LithosPro-Bold.otf";

std::shared_ptr<zb::Label> labelAt(zb::Node& parent, const std::string& text, zb::Vec2 at,
                                   int z = 0) {
    auto l = zb::Label::create(text, kFont, 24);
    l->setPosition(at);
    parent.addChild(l, z);
    return l;
}

TEST(ReportLabels, OnlyWhatIsSeenInDrawingOrder) {
    zbtest::TestDirector t;
    zb::NodePtr panel = zb::Node::create();
    auto scene = zb::Scene::create();
    scene->addChild(panel);
    labelAt(*panel, "TITLE", {240, 700});
    labelAt(*panel, "behind", {240, 600}, -1);  // under its parent, so drawn first
    labelAt(*scene, "on top", {240, 500}, 10);  // added early, drawn after the rest
    labelAt(*panel, "hidden", {240, 400})->setVisible(false);
    labelAt(*panel, "", {240, 400});
    labelAt(*panel, "off screen", {240, 2000});
    auto faded = zb::Node::create();
    faded->setOpacity(0);
    panel->addChild(faded);
    labelAt(*faded, "faded out", {240, 300});
    auto invisible = zb::Node::create();
    invisible->setVisible(false);
    panel->addChild(invisible);
    labelAt(*invisible, "in a hidden branch", {240, 300});

    // A list 200 high showing the top of a 1000-high container: the 9th row is on the screen
    // below the list, where the list clips it away.
    auto list = zb::ScrollView::create({480, 200});
    list->setPosition(0, 400);
    auto rows = zb::Node::create();
    rows->setContentSize({480, 1000});
    list->setContainer(rows);
    list->setContentOffset({0, list->minOffsetY()});
    labelAt(*rows, "1st", {240, 950});
    labelAt(*rows, "9th", {240, 500});
    panel->addChild(list);
    labelAt(*panel, "1,234", {240, 200});
    t.run(scene);

    const auto report = nlohmann::json::parse(zabolin::buildReport(*t.director));
    EXPECT_EQ(report["labels"], nlohmann::json({"behind", "TITLE", "1st", "1,234", "on top"}))
        << report["labels"].dump();

    // The next screen's words replace the last one's.
    scene->removeAllChildren();
    labelAt(*scene, "スコア", {240, 400});
    t.frames(1);
    EXPECT_EQ(nlohmann::json::parse(zabolin::buildReport(*t.director))["labels"],
              nlohmann::json({"スコア"}));
}

}  // namespace
