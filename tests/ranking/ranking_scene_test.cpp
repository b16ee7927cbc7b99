// The ranking list: what it draws for each shape of reply, the name window through its states,
// what a name update may store, and the ways out (once only, replies after leaving unheard).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "app/common_item.h"
#include "app/key_router.h"
#include "app/scene_factory.h"
#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "engine/armature.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/scroll_view.h"
#include "engine/sprite.h"
#include "engine/text_box.h"
#include "engine/text_input.h"
#include "engine/texture.h"
#include "ranking/ranking.h"
#include "ranking_scene_support.h"
#include "support/popup_support.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;
using zbtest::RowSeen;

constexpr const char* kThreeRows = "3,Tama,2,4567,点#1,Mike,9999,点|2,Tama,4567,点|3,Kuro,10,点";

// A list of n rows, the player unnamed: row k from the top is "P<k+1>" with the score n - k.
std::string listOf(int n) {
    std::string body = std::to_string(n) + ",,,,点#";
    for (int i = 1; i <= n; ++i)
        body += (i > 1 ? "|" : "") + std::to_string(i) + ",P" + std::to_string(i) + "," +
                std::to_string(n - i + 1) + ",点";
    return body;
}

// The screen heights the game is laid out for, at 480 wide.
constexpr float kHeights[] = {640, 720, 854, 1040};

struct RankingList : ::testing::Test {
    zbtest::TestDirector t;
    CommonItem* ci = CommonItem::sharedCommonItem();
    zb::ScenePtr scene;
    Ranking* ranking = nullptr;
    std::map<SceneId, int> built;

    void SetUp() override {
        zbtest::countScenesBuilt(built, {SceneId::Title, SceneId::RankingChk});
        t.host.lang = "ja";  // the texts as they were first written; English has its own tests
        ci->m_soundOff = 0;
        ci->m_sceneNo = kSceneResult;
        t.settings.setInt(keys::kRankPolicy, 1);
        ServerRequests::shared().clear();
    }
    void TearDown() override { SceneFactory::clear(); }

    void open() {
        scene = Ranking::createScene();
        ASSERT_NE(scene, nullptr);
        t.run(scene);
        ranking = dynamic_cast<Ranking*>(scene->children().front().get());
        ASSERT_NE(ranking, nullptr);
    }
    // Answers the last request sent and delivers the answer.
    void answer(const std::string& body, int status = 200) {
        t.http.reply(t.http.requests().size() - 1, status, body);
        t.frames(1);
    }
    void showList(const std::string& body) {
        open();
        answer(body);
    }
    void tap(zb::Node* n) { zbtest::tapNode(*t.director, n); }
    void touchEmptySpot() { zbtest::tapAt(*t.director, {240, 30}); }
    int clicks() const { return zbtest::count(t.audio.effects, "sound/button1.ogg"); }
    const std::string& lastUrl() const { return t.http.requests().back().url; }

    // The labels the layer itself holds, in drawing order: the header's, then the lines of the
    // message panel.
    std::vector<std::string> headerTexts() const {
        std::vector<std::string> v;
        for (const auto& c : ranking->children())
            if (auto* l = dynamic_cast<zb::Label*>(c.get()); l && l->visible())
                v.push_back(l->string());
        for (const auto& c : ranking->children())
            if (c->name() == "message")
                for (const auto& line : c->children())
                    if (auto* l = dynamic_cast<zb::Label*>(line.get())) v.push_back(l->string());
        return v;
    }
    std::vector<RowSeen> rows() const {
        return ranking->m_list ? zbtest::rowsOf(*ranking->m_list->container())
                               : std::vector<RowSeen>{};
    }
    // Every row of the list, read as the player scrolls from its top to its bottom a third of
    // the view at a time, a frame at each stop.
    std::vector<RowSeen> rowsScrolledThrough() {
        if (!ranking->m_list) return {};
        zb::ScrollView& view = *ranking->m_list;
        std::map<float, RowSeen, std::greater<>> seen;
        const float step = view.contentSize().height / 3;
        for (float y = view.minOffsetY();; y += step) {
            view.setContentOffset({0, std::min(y, view.maxOffsetY())});
            t.frames(1);
            for (auto& [at, row] : zbtest::rowsByHeight(*view.container())) {
                auto [it, added] = seen.emplace(at, row);
                EXPECT_EQ(it->second, row) << "the row at " << at << " changed";
            }
            if (y >= view.maxOffsetY()) break;
        }
        std::vector<RowSeen> rows;
        for (auto& [at, row] : seen) rows.push_back(row);
        return rows;
    }
    // Which of the name window's parts and pictures show, in a fixed order.
    std::string overlay() const {
        std::string s;
        const std::pair<const char*, zb::Node*> parts[] = {
            {"mask", ranking->m_mask},
            {"window", ranking->m_window},
            {"box", ranking->m_nameBox},
            {"register", ranking->m_registerButton},
            {"windowClose", ranking->m_windowCloseButton},
            {"done", ranking->m_donePicture},
            {"fail", ranking->m_failPicture}};
        for (const auto& [name, node] : parts)
            if (node->visible()) s += s.empty() ? name : std::string(" ") + name;
        return s;
    }
    bool browsing() const {
        return ranking->m_nameButton->isEnabled() && ranking->m_closeButton->isEnabled() &&
               ranking->m_list->isTouchEnabled();
    }
    // The part of the list the view shows is drawn whole: row backgrounds shown cover it from
    // its top to its bottom (or to the list's end), and every row shown has its name and score.
    ::testing::AssertionResult viewDrawnWhole() const {
        const zb::ScrollView& view = *ranking->m_list;
        const zb::Node& c = *view.container();
        const float low = std::max(0.0f, -c.position().y);
        const float high =
            std::min(c.contentSize().height, -c.position().y + view.contentSize().height);
        std::vector<std::pair<float, float>> shown;  // the backgrounds' spans in the container
        float halfRow = 0;
        for (const auto& n : c.children())
            if (isRowBackground(*n)) {
                halfRow = std::max(halfRow, n->contentSize().height / 2);
                if (n->visible())
                    shown.push_back({n->position().y - n->contentSize().height / 2,
                                     n->position().y + n->contentSize().height / 2});
            }
        std::sort(shown.begin(), shown.end());
        float covered = low;
        for (const auto& [from, to] : shown) {
            if (to <= covered) continue;
            if (from > covered + 0.01f) break;
            covered = to;
        }
        if (covered < high - 0.01f)
            return ::testing::AssertionFailure() << "nothing drawn from " << covered << " to "
                                                 << high << " (view from " << low << ")";
        for (const auto& [y, row] : zbtest::rowsByHeight(c))
            if (y + halfRow > low && y - halfRow < high &&
                (row.background.empty() || row.mark.empty() || row.score.empty()))
                return ::testing::AssertionFailure() << "a row drawn in part at " << y;
        return ::testing::AssertionSuccess();
    }
    static bool isRowBackground(const zb::Node& n) {
        auto* s = dynamic_cast<const zb::Sprite*>(&n);
        return s && zbtest::isRowBackground(zbtest::pictureName(s->textureName()));
    }
    int rowsShown() const {
        int shown = 0;
        for (const auto& n : ranking->m_list->container()->children())
            shown += n->visible() && isRowBackground(*n);
        return shown;
    }
};

TEST_F(RankingList, LoadsWithTheStoredIdAndOnlyTheCloseButton) {
    t.settings.setInt(keys::kRankUid, 1234);
    open();
    EXPECT_EQ(lastUrl(),
              ServerRequests::shared().base() + "rankingSelect2.php?aid=36&os=1&uid=1234");
    ASSERT_NE(ranking->m_loadingAnim, nullptr);
    EXPECT_EQ(ranking->m_loadingAnim->zOrder(), 9999);
    EXPECT_EQ(ranking->m_nameButton, nullptr);
    EXPECT_TRUE(ranking->m_closeButton->visible());
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(ranking->m_nameBox->maxLength(), 8u);
    t.frames(30);  // touches while loading change nothing
    touchEmptySpot();
    EXPECT_NE(ranking->m_loadingAnim, nullptr);
    EXPECT_EQ(clicks(), 0);
}

TEST_F(RankingList, DrawsEachShapeOfReply) {
    const std::string megabyteName(1000 * 1000, 'a');
    std::string markFlood = "a";  // one letter under a thousand acute accents, then a name
    for (int i = 0; i < 1000; ++i) markFlood += "\xCC\x81";
    markFlood += "Tama";
    std::string manyRows = "1500,,,,点#";
    for (int i = 1; i <= 1500; ++i)
        manyRows += (i > 1 ? "|" : "") + std::to_string(i) + ",P" + std::to_string(i) + ",1,点";
    const struct {
        const char* what;
        std::string body;
        int status;
        std::vector<std::string>
            header;  // the layer's labels: own name, score, rank, count, message
        bool nameButton;
        std::vector<RowSeen> rows;  // from the top: background, mark, name, score
        size_t rowCount;            // when the rows are too many to spell out
    } cases[] = {
        {"three rows, the player second",
         kThreeRows,
         200,
         {"Tama", "4,567", "点", "2", "位", "/", "3", "人中"},
         true,
         {{"Gray", "medal 1", "Mike", "9,999点"},
          {"Own", "medal 2", "Tama", "4,567点"},
          {"Gray", "medal 3", "Kuro", "10点"}},
         3},
        {"no name yet; medals by position, not by equal ranks",
         "4,,,,#1,A,5,点|1,B,5,点|3,C,4,点|4,D,3,点",
         200,
         {"—", "—", "未登録", "/", "4", "人中"},
         true,
         {{"Gray", "medal 1", "A", "5点"},
          {"White", "medal 2", "B", "5点"},
          {"Gray", "medal 3", "C", "4点"},
          {"White", "4", "D", "3点"}},
         4},
        {"an empty ranking",
         "0,,-,0,点",
         200,
         {"—", "—", "未登録", "/", "0", "人中", "ランキングデータがありません"},
         true,
         {},
         0},
        {"error", "error", 200, {"—", "—", "—", "データが取得できません"}, false, {}, 0},
        {"a failed transfer",
         "success",
         500,
         {"—", "—", "—", "データが取得できません"},
         false,
         {},
         0},
        {"an empty body", "", 200, {"—", "—", "—"}, false, {}, 0},
        {"a header of two fields",
         "3,Tama#1,Tama,9,点",
         200,
         {"—", "—", "—", "データが取得できません"},
         false,
         {},
         0},
        {"a page that is no ranking",
         "<html><body>Sign in</body></html>",
         200,
         {"—", "—", "—", "データが取得できません"},
         false,
         {},
         0},
        {"short rows left out, extra fields and records ignored",
         "3,,,,点,x#1,A,9,点,x|2,B||3,C,7,点#4,D,6,点",
         200,
         {"—", "—", "未登録", "/", "3", "人中"},
         true,
         {{"Gray", "medal 1", "A", "9点"}, {"White", "medal 2", "C", "7点"}},
         2},
        {"broken UTF-8 and separator look-alikes",
         "2,\xff,1,9,点#1,\xff,9,点|2,，｜＃,8,点",
         200,
         {"\xEF\xBF\xBD", "9", "点", "1", "位", "/", "2", "人中"},
         true,
         {{"Own", "medal 1", "\xEF\xBF\xBD", "9点"}, {"White", "medal 2", "，｜＃", "8点"}},
         2},
        {"a megabyte name, shown cut",
         "1,,,,#1," + megabyteName + ",9,点",
         200,
         {"—", "—", "未登録", "/", "1", "人中"},
         true,
         {{"Gray", "medal 1", std::string(16, 'a'), "9点"}},
         1},
        {"a letter under a flood of marks is not shown, nor what follows",
         "1,,,,#1," + markFlood + ",9,点",
         200,
         {"—", "—", "未登録", "/", "1", "人中"},
         true,
         {{"Gray", "medal 1", "", "9点"}},
         1},
        {"more rows than are drawn",
         manyRows,
         200,
         {"—", "—", "未登録", "/", "1,500", "人中"},
         true,
         {},
         kMaxListRows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        answer(c.body, c.status);
        EXPECT_EQ(ranking->m_loadingAnim, nullptr);
        EXPECT_EQ(headerTexts(), c.header);
        EXPECT_EQ(ranking->m_nameButton != nullptr, c.nameButton);
        EXPECT_EQ(ranking->m_ownNameLabel != nullptr, c.nameButton);
        const std::vector<RowSeen> seen = rowsScrolledThrough();
        EXPECT_EQ(seen.size(), c.rowCount);
        if (!c.rows.empty()) {
            EXPECT_EQ(seen, c.rows);
        }
    }
}

// A short list sits at the top of the view; a long one opens at its top row.
TEST_F(RankingList, TheTopRowOpensAtTheTopOfTheView) {
    for (int n : {3, 50}) {
        showList(listOf(n));
        const zb::ScrollView& view = *ranking->m_list;
        const float viewTop = view.position().y + view.contentSize().height;
        const float headerBottom =
            ranking->m_header->position().y - ranking->m_header->contentSize().height;
        EXPECT_FLOAT_EQ(viewTop, headerBottom) << n;
        EXPECT_FLOAT_EQ(view.position().y, 75) << n;
        const zb::Node* top = zbtest::topRowBackground(*view.container());
        const float topEdge =
            top->parent()
                ->convertToWorldSpace({0, top->position().y + top->contentSize().height / 2})
                .y;
        EXPECT_NEAR(topEdge, viewTop, 0.01f) << n;
    }
}

// Scores read as on every other screen, grouped by threes; what is no plain number stays as it
// came.
TEST(RankingScore, GroupedByThrees) {
    const std::pair<const char*, const char*> cases[] = {
        {"191250", "191,250"},
        {"0", "0"},
        {"999", "999"},
        {"1000", "1,000"},
        {"2147483647", "2,147,483,647"},
        {"2147483648", "2147483648"},  // beyond what a score can be
        {"-5", "-5"},
        {"12a", "12a"},
        {"", ""},
        {"-", "-"},
    };
    for (const auto& [field, shown] : cases) EXPECT_EQ(shownScore(field), shown) << field;
}

// The player's own row is the gold one; ranked below the first screenful, the list opens with it
// whole in view, as near the middle as the list's ends allow.
TEST_F(RankingList, TheOwnRowIsMarkedAndScrolledIntoView) {
    // 50 rows, row k from the top "P<k+1>" with the score 50 - k; the header as the server sends
    // it.
    auto listWithOwn = [](const std::string& header) {
        std::string body = listOf(50);
        return header + body.substr(body.find('#'));
    };
    const struct {
        const char* what;
        std::string header;
        int own;  // the row marked, from the top; -1: none
        bool atTop;
    } cases[] = {
        {"ranked in the first screenful", "50,P3,3,48,点", 2, true},
        {"ranked in the middle", "50,P30,30,21,点", 29, false},
        {"ranked last", "50,P50,50,1,点", 49, false},
        {"unnamed, found by rank and score", "50,,30,21,点", 29, false},
        {"the rank's row has another name", "50,Tama,30,21,点", -1, true},
        {"not ranked", "50,Tama,-,0,点", -1, true},
    };
    for (float height : kHeights)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at 480x" +
                         std::to_string(static_cast<int>(height)));
            t.director->setFrameSize(480, height);
            showList(listWithOwn(c.header));
            const zb::ScrollView& view = *ranking->m_list;
            const zb::Node& container = *view.container();
            const float viewHeight = view.contentSize().height;
            const float atTop = -(container.contentSize().height - viewHeight);
            EXPECT_EQ(view.contentOffset().y == atTop, c.atTop) << view.contentOffset().y;
            EXPECT_TRUE(viewDrawnWhole());
            // The marked row lies whole in the view.
            int ownShown = 0;
            for (const auto& n : container.children()) {
                auto* sprite = dynamic_cast<const zb::Sprite*>(n.get());
                if (!sprite || !sprite->visible() ||
                    zbtest::pictureName(sprite->textureName()) != "Own")
                    continue;
                ++ownShown;
                const float half = n->contentSize().height / 2;
                const float y = n->position().y + container.position().y;  // in the view
                EXPECT_GE(y - half, -0.01f);
                EXPECT_LE(y + half, viewHeight + 0.01f);
            }
            EXPECT_EQ(ownShown, c.own < 0 ? 0 : 1);
            const std::vector<RowSeen> seen = rowsScrolledThrough();
            ASSERT_EQ(seen.size(), 50u);
            for (int k = 0; k < 50; ++k) EXPECT_EQ(seen[k].background == "Own", k == c.own) << k;
        }
}

// At every height the cream runs to the screen's edges behind whatever the answer was, and a
// message panel with its retry button stands whole below the header.
TEST_F(RankingList, TheScreenIsFilledAndItsMessageWholeAtEveryHeight) {
    for (float height : kHeights)
        for (const char* body : {"", "error", "0,,-,0,点", kThreeRows, "(loading)"}) {
            SCOPED_TRACE(std::string(body) + " at 480x" + std::to_string(static_cast<int>(height)));
            t.director->setFrameSize(480, height);
            open();
            if (std::string(body) != "(loading)") answer(body);
            const zb::Node* back = nullptr;
            for (const auto& c : ranking->children())
                if (auto* s = dynamic_cast<const zb::Sprite*>(c.get());
                    s && s->textureName() == "ranking/Back.png")
                    back = s;
            ASSERT_NE(back, nullptr);
            const zb::Rect b = back->boundingBox();
            EXPECT_LE(b.origin.x, 0);
            EXPECT_LE(b.origin.y, 0);
            EXPECT_GE(b.origin.x + b.size.width, 480);
            EXPECT_GE(b.origin.y + b.size.height, height);
            EXPECT_LT(back->zOrder(), ranking->m_header->zOrder());

            const float headerBottom =
                ranking->m_header->position().y - ranking->m_header->contentSize().height;
            std::vector<const zb::Node*> shown;
            for (const auto& c : ranking->children())
                if (c->name() == "message") shown.push_back(c.get());
            if (ranking->m_retryButton) shown.push_back(ranking->m_retryButton);
            for (const zb::Node* n : shown) {
                const zb::Vec2 at = n->parent()->convertToWorldSpace(n->position());
                const zb::Size size = n->contentSize();
                EXPECT_LE(at.y + size.height / 2, headerBottom);
                EXPECT_GE(at.y - size.height / 2, 0);
                EXPECT_GE(at.x - size.width / 2, 0);
                EXPECT_LE(at.x + size.width / 2, 480);
            }
        }
}

// An empty or failed answer offers to ask again: the retry clears what the answer drew, waits
// with the loading animation and sends one request however often it is pressed; the next answer
// draws on a bare screen.
TEST_F(RankingList, RetryAsksAgainOneRequestAtATime) {
    const std::vector<std::string> threeRowsHeader = {"Tama", "4,567", "点", "2",
                                                      "位",   "/",     "3",  "人中"};
    for (const char* first : {"error", "0,,-,0,点"}) {
        SCOPED_TRACE(first);
        showList(first);
        ASSERT_NE(ranking->m_retryButton, nullptr);
        const size_t sent = t.http.requests().size();
        const int clicksBefore = clicks();
        zb::Node* retry = ranking->m_retryButton;
        const zb::Vec2 retryAt = retry->parent()->convertToWorldSpace(retry->position());
        tap(retry);
        EXPECT_EQ(t.http.requests().size(), sent + 1);
        EXPECT_EQ(lastUrl(),
                  ServerRequests::shared().base() + "rankingSelect2.php?aid=36&os=1&uid=0");
        EXPECT_EQ(clicks(), clicksBefore + 1);
        EXPECT_NE(ranking->m_loadingAnim, nullptr);
        EXPECT_EQ(ranking->m_retryButton, nullptr);
        EXPECT_EQ(ranking->m_nameButton, nullptr);
        EXPECT_EQ(headerTexts(), (std::vector<std::string>{"—", "—", "—"}));
        zbtest::tapAt(*t.director, retryAt);  // where the button was
        ranking->tapRetry(nullptr);           // and however it might be pressed
        EXPECT_EQ(t.http.requests().size(), sent + 1);
        answer(kThreeRows);
        EXPECT_EQ(ranking->m_loadingAnim, nullptr);
        EXPECT_EQ(headerTexts(), threeRowsHeader);
        t.frames(1);
        EXPECT_EQ(rows().size(), 3u);
        EXPECT_TRUE(browsing());
    }
    // Behind the name window the retry does nothing.
    showList("0,,-,0,点");
    const size_t sent = t.http.requests().size();
    tap(ranking->m_nameButton);
    tap(ranking->m_retryButton);
    EXPECT_EQ(t.http.requests().size(), sent);
}

// The row that reads "P<k+1>" in a list made by listOf(n), as it should be drawn.
RowSeen rowOfListOf(size_t k, size_t n) {
    const std::string mark = k < 3 ? "medal " + std::to_string(k + 1) : std::to_string(k + 1);
    return {k % 2 == 0 ? "Gray" : "White", mark, "P" + std::to_string(k + 1),
            shownScore(std::to_string(n - k)) + "点"};
}

// However long the list, its rows are drawn by nodes enough for a couple of screenfuls: from the
// top of a thousand rows to the bottom neither the nodes nor the pictures alive grow, and at
// every stop the rows shown are the ones that belong where the list stands, whole and in order.
TEST_F(RankingList, AThousandRowsKeepAFewScreenfulsOfNodes) {
    const size_t n = kMaxListRows;
    for (float height : {640.0f, 1040.0f}) {
        SCOPED_TRACE(height);
        t.director->setFrameSize(480, height);
        showList(listOf(static_cast<int>(n)));
        EXPECT_TRUE(viewDrawnWhole());
        t.frames(1);  // and the margin above and below the view
        zb::ScrollView& view = *ranking->m_list;
        const zb::Node& container = *view.container();
        const float viewHeight = view.contentSize().height;
        const float rowHeight = zbtest::topRowBackground(container)->contentSize().height;
        const auto rowsPerView = static_cast<size_t>(std::ceil(viewHeight / rowHeight));
        // Rows for the view and half a view above and below it, six nodes and four texts each.
        const size_t poolRows = 2 * rowsPerView + 3;
        const size_t textures = zb::Texture::liveCount() + 4 * (poolRows - rowsPerView);
        int stops = 0;
        // Not a whole number of rows a step, so the rows stand at every height in the view.
        for (float y = view.minOffsetY();; y += viewHeight * 0.37f, ++stops) {
            view.setContentOffset({0, std::min(y, view.maxOffsetY())});
            t.frames(1);
            ASSERT_TRUE(viewDrawnWhole()) << "stop " << stops;
            EXPECT_LE(container.children().size(), 6 * poolRows) << "stop " << stops;
            EXPECT_LE(zb::Texture::liveCount(), textures) << "stop " << stops;
            // The row under the view's top edge is the one that many rows down the list.
            const float fromTop =
                container.contentSize().height - (viewHeight - view.contentOffset().y);
            const auto topRow = static_cast<size_t>(fromTop / rowHeight);
            const std::vector<RowSeen> shown = rows();
            ASSERT_FALSE(shown.empty());
            const size_t first = std::stoul(shown.front().name.substr(1)) - 1;
            EXPECT_LE(first, topRow);
            EXPECT_GE(first + shown.size(), topRow + rowsPerView);
            for (size_t i = 0; i < shown.size(); ++i)
                ASSERT_EQ(shown[i], rowOfListOf(first + i, n)) << "stop " << stops;
            if (y >= view.maxOffsetY()) break;
        }
        EXPECT_EQ(rows().back(), rowOfListOf(n - 1, n));
        EXPECT_GT(stops, 50);
    }
}

// Rows come into view as the list moves by a jump to its end, a drag and a glide: the view never
// shows a gap, and the nodes stay as few as a few screenfuls need.
TEST_F(RankingList, RowsAppearAsTheyScrollIntoView) {
    showList(listOf(static_cast<int>(kMaxListRows)));
    KeyRouter keys(*t.director);
    keys.keyPressed({zb::Key::End, false, false});
    t.frames(1);
    EXPECT_TRUE(viewDrawnWhole());
    EXPECT_EQ(rows().back().name, "P" + std::to_string(kMaxListRows));
    keys.keyPressed({zb::Key::Home, false, false});
    t.frames(1);
    EXPECT_EQ(rows().front().name, "P1");
    const float start = ranking->m_list->contentOffset().y;
    const zb::Vec2 at = ranking->m_list->convertToWorldSpace({240, 100});
    auto& events = t.director->events();
    events.touchesBegan({zbtest::touchAt(at.x, at.y)});
    for (int i = 1; i <= 6; ++i) {
        events.touchesMoved({zbtest::touchAt(at.x, at.y + 60.0f * i)});
        t.frames(1);
        EXPECT_TRUE(viewDrawnWhole()) << "dragged " << i;
    }
    events.touchesEnded({zbtest::touchAt(at.x, at.y + 360)});
    for (int frame = 0; frame < 120; ++frame) {
        t.frames(1);
        ASSERT_TRUE(viewDrawnWhole()) << "frame " << frame << " of the glide";
    }
    EXPECT_GT(ranking->m_list->contentOffset().y - start, 1000) << "the list hardly moved";
    EXPECT_LT(ranking->m_list->container()->children().size(), 6 * 40u);
    EXPECT_LT(rowsShown(), 40);
}

// A screen left while its list glides keeps drawing it through the fade, and once it is gone
// nothing of it is left to run.
TEST_F(RankingList, LeavingWhileTheListMovesIsSafe) {
    showList(listOf(static_cast<int>(kMaxListRows)));
    t.frames(2);
    const zb::Vec2 at = ranking->m_list->convertToWorldSpace({240, 100});
    auto& events = t.director->events();
    events.touchesBegan({zbtest::touchAt(at.x, at.y)});
    events.touchesMoved({zbtest::touchAt(at.x, at.y + 200)});
    t.frames(1);
    events.touchesEnded({zbtest::touchAt(at.x, at.y + 300)});
    tap(ranking->m_closeButton);
    for (int frame = 0; frame < 50; ++frame) {  // the fade is over
        t.frames(1);
        if (built[SceneId::Title] == 0) {
            ASSERT_TRUE(viewDrawnWhole()) << "frame " << frame;
        }
    }
    ASSERT_EQ(built[SceneId::Title], 1);
    const std::weak_ptr<zb::Scene> left = scene;
    scene.reset();
    ranking = nullptr;
    t.frames(10);
    EXPECT_TRUE(left.expired());
}

TEST_F(RankingList, TheNameWindowThroughItsStates) {
    t.settings.setInt(keys::kRankUid, 5);
    showList(kThreeRows);
    EXPECT_TRUE(browsing());
    t.audio.log.clear();

    tap(ranking->m_nameButton);
    EXPECT_EQ(overlay(), "mask window box register windowClose");
    EXPECT_FALSE(browsing());
    EXPECT_TRUE(ranking->m_nameBox->isEditing());
    EXPECT_EQ(clicks(), 1);

    tap(ranking->m_windowCloseButton);
    EXPECT_EQ(overlay(), "");
    EXPECT_TRUE(browsing());

    tap(ranking->m_nameButton);
    ranking->m_nameBox->cancelEditing();  // escape backs out like the close button
    EXPECT_EQ(overlay(), "");
    EXPECT_TRUE(browsing());

    tap(ranking->m_nameButton);
    ranking->m_nameBox->setText("  Tama  ");
    const size_t before = t.http.requests().size();
    tap(ranking->m_registerButton);
    ASSERT_EQ(t.http.requests().size(), before + 1);
    EXPECT_EQ(lastUrl(), ServerRequests::shared().base() +
                             "rankingNameUpdate2.php?aid=36&os=1&uid=5&name=Tama&unit=%E7%82%B9");
    EXPECT_EQ(ranking->m_nameBox->text(), "");
    EXPECT_EQ(overlay(), "mask");  // waiting: buttons still off, touches do nothing
    EXPECT_FALSE(browsing());
    touchEmptySpot();
    EXPECT_EQ(overlay(), "mask");

    answer("success,55");
    EXPECT_EQ(overlay(), "mask done");
    EXPECT_TRUE(ranking->m_messageShown);
    EXPECT_EQ(ranking->m_ownNameLabel->string(), "Tama");
    EXPECT_EQ(t.settings.getInt(keys::kRankUid), 55);
    EXPECT_EQ(rows()[1].name, "Tama");  // the list is drawn once; it keeps what it showed

    const int clicksBefore = clicks();
    touchEmptySpot();
    EXPECT_EQ(overlay(), "");
    EXPECT_TRUE(browsing());
    EXPECT_FALSE(ranking->m_messageShown);
    EXPECT_EQ(clicks(), clicksBefore + 1);

    // An empty or all-space name goes as "no name"; a refusal keeps the old name and id.
    tap(ranking->m_nameButton);
    ranking->m_nameBox->setText("   ");
    tap(ranking->m_registerButton);
    EXPECT_EQ(lastUrl(),
              ServerRequests::shared().base() +
                  "rankingNameUpdate2.php?aid=36&os=1&uid=55&name=no%20name&unit=%E7%82%B9");
    answer("error");
    EXPECT_EQ(overlay(), "mask fail");
    EXPECT_EQ(ranking->m_ownNameLabel->string(), "Tama");
    EXPECT_EQ(t.settings.getInt(keys::kRankUid), 55);
    touchEmptySpot();
    EXPECT_EQ(overlay(), "");
    EXPECT_TRUE(browsing());
}

// The name window and both answers stand on the game's dimming, over the header and the list;
// the touch that takes an answer away takes the dimming with it.
TEST_F(RankingList, ThePopUpsStandOnTheDimming) {
    showList(kThreeRows);
    for (const char* reply : {"success,55", "error"}) {
        SCOPED_TRACE(reply);
        tap(ranking->m_nameButton);
        EXPECT_TRUE(zbtest::dimsBehind(*ranking, ranking->m_mask,
                                       {ranking->m_window, ranking->m_nameBox,
                                        ranking->m_registerButton, ranking->m_windowCloseButton}));
        ranking->m_nameBox->setText("Tama");
        tap(ranking->m_registerButton);
        answer(reply);
        const zb::Node* picture =
            ranking->m_donePicture->visible() ? ranking->m_donePicture : ranking->m_failPicture;
        EXPECT_TRUE(zbtest::dimsBehind(*ranking, ranking->m_mask, {picture}));
        touchEmptySpot();
        EXPECT_FALSE(ranking->m_mask->visible());
        EXPECT_FALSE(picture->visible());
    }
}

// Only a real id from a "success" reply replaces the stored one; the done picture shows for
// every "success", the failure picture for everything else.
TEST_F(RankingList, WhatANameUpdateReplyMayStore) {
    const struct {
        std::string body;
        int status;
        bool success;
        int32_t uid;  // stored afterwards; 5 before
    } cases[] = {
        {"success,77", 200, true, 77},
        {"success,0042", 200, true, 42},
        {"success,42\n", 200, true, 42},
        {"success,+42abc", 200, true, 42},
        {"success", 200, true, 5},
        {"success,abc", 200, true, 5},
        {"success,0", 200, true, 5},
        {"success,-3", 200, true, 5},
        {"success,2147483648", 200, true, 5},
        {"success,\xff", 200, true, 5},
        {"ng,77", 200, false, 5},
        {"", 200, false, 5},
        {"success,77", 503, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body + " / " + std::to_string(c.status));
        t.settings.setInt(keys::kRankUid, 5);
        showList(kThreeRows);
        tap(ranking->m_nameButton);
        ranking->m_nameBox->setText("Mike");
        tap(ranking->m_registerButton);
        answer(c.body, c.status);
        EXPECT_EQ(overlay(), c.success ? "mask done" : "mask fail");
        EXPECT_EQ(ranking->m_ownNameLabel->string(), c.success ? "Mike" : "Tama");
        EXPECT_EQ(t.settings.getInt(keys::kRankUid), c.uid);
    }
}

// A name the server would refuse is not sent: the failure shows at once.
// Refused before sending, and the player is told why under the failure picture; a refusal of
// the server's has no such line.
TEST_F(RankingList, ANameWithASeparatorFailsWithoutARequestAndSaysWhy) {
    const struct {
        const char* lang;
        const char* name;
        const char* why;
    } cases[] = {
        {"ja", "Ta,ma", "名前に , | # や制御文字は使えません"},
        {"en", "Ta|ma", "Names cannot contain , | # or control characters."},
        {"en", "#1", "Names cannot contain , | # or control characters."},
        {"en", "Tama", ""},  // sent, and refused by the server
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t.host.lang = c.lang;
        showList(kThreeRows);
        tap(ranking->m_nameButton);
        ranking->m_nameBox->setText(c.name);
        const size_t before = t.http.requests().size();
        tap(ranking->m_registerButton);
        if (*c.why) {
            EXPECT_EQ(t.http.requests().size(), before);
        } else {
            ASSERT_EQ(t.http.requests().size(), before + 1);
            answer("error");
        }
        EXPECT_EQ(overlay(), "mask fail");
        EXPECT_EQ(ranking->m_refusalLine->string(), c.why);
        EXPECT_TRUE(ranking->m_refusalLine->visible());
    }
}

// An English player reads English only: the header, the rows (our server's unit as "pts"), the
// messages, the name window and its pictures.
TEST_F(RankingList, AnEnglishPlayerReadsNoJapanese) {
    t.host.lang = "en";
    const struct {
        const char* what;
        std::string body;
        std::vector<std::string> header;
        std::vector<RowSeen> rows;
    } cases[] = {
        {"a list",
         kThreeRows,
         {"Tama", "4,567 pts", "2", "/", "3", "players"},
         {{"Gray", "medal 1", "Mike", "9,999 pts"},
          {"Own", "medal 2", "Tama", "4,567 pts"},
          {"Gray", "medal 3", "Kuro", "10 pts"}}},
        {"another server's own unit is shown as it came",
         "2,,,,点#1,A,9,点|2,B,8,pt",
         {"—", "—", "Not registered", "/", "2", "players"},
         {{"Gray", "medal 1", "A", "9 pts"}, {"White", "medal 2", "B", "8pt"}}},
        {"an empty ranking",
         "0,,,,点",
         {"—", "—", "Not registered", "/", "0", "players", "No one is in the ranking yet."},
         {}},
        {"no data", "error", {"—", "—", "—", "Could not get the ranking."}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showList(c.body);
        t.frames(1);
        EXPECT_EQ(headerTexts(), c.header);
        EXPECT_EQ(rows(), c.rows);
        std::vector<std::string> all;
        zbtest::labelTexts(*ranking, all);
        for (const std::string& text : all) EXPECT_FALSE(zbtest::hasJapanese(text)) << text;
    }
    // The pictures with words, in their English versions.
    showList(kThreeRows);
    const std::pair<const zb::Sprite*, const char*> pictures[] = {
        {ranking->m_header, "ranking/ranking1.png"},
        {ranking->m_window, "ranking/Window1.png"},
        {ranking->m_donePicture, "ranking/Kanryou1.png"},
        {ranking->m_failPicture, "ranking/Shippai1.png"},
    };
    for (const auto& [sprite, file] : pictures) EXPECT_EQ(sprite->textureName(), file);
}

TEST_F(RankingList, BeforeThePolicyTheNameButtonLeadsToTheRegistration) {
    t.settings.setInt(keys::kRankPolicy, 0);
    showList(kThreeRows);
    tap(ranking->m_nameButton);
    EXPECT_EQ(overlay(), "");
    t.frames(43);
    EXPECT_EQ(built[SceneId::RankingChk], 1);
}

// Close hands over once: a second tap while the tiles fade does nothing; the music plays on.
// The list and its name window without the mouse: a new name typed and sent, the message
// closed, and Escape back to the title.
TEST_F(RankingList, KeysAloneChangeTheNameAndLeave) {
    t.settings.setInt(keys::kRankUid, 5);
    showList(kThreeRows);
    KeyRouter keys(*t.director);
    auto key = [&](zb::Key k) { keys.keyPressed({k, false, false}); };
    key(zb::Key::Tab);  // the ring shows
    for (int i = 0; i < 3 && keys.focus().focused() != ranking->m_nameButton; ++i)
        key(zb::Key::Tab);
    ASSERT_EQ(keys.focus().focused(), ranking->m_nameButton);
    key(zb::Key::Enter);
    ASSERT_EQ(overlay(), "mask window box register windowClose");
    ASSERT_TRUE(ranking->m_nameBox->isEditing());  // typing goes straight into the box
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    std::strcpy(typed.text.text, "Tora");
    zb::TextInputRouter::shared().handleEvent(typed);
    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    enter.key.keysym.sym = SDLK_RETURN;
    zb::TextInputRouter::shared().handleEvent(enter);  // the typing ends; the box keeps the focus
    EXPECT_EQ(keys.focus().focused(), ranking->m_nameBox);
    key(zb::Key::Tab);
    EXPECT_EQ(keys.focus().focused(), ranking->m_registerButton);
    key(zb::Key::Enter);
    EXPECT_NE(lastUrl().find("name=Tora"), std::string::npos) << lastUrl();
    answer("success,55");
    EXPECT_EQ(overlay(), "mask done");
    key(zb::Key::Space);  // no button on screen: a touch anywhere closes the message
    EXPECT_EQ(overlay(), "");
    EXPECT_TRUE(browsing());
    key(zb::Key::Escape);
    t.frames(45);
    EXPECT_EQ(built[SceneId::Title], 1);
}

TEST_F(RankingList, CloseGoesToTheTitleOnceWithTheMusicOn) {
    showList(kThreeRows);
    t.audio.log.clear();
    tap(ranking->m_closeButton);
    EXPECT_EQ(ci->m_sceneNo, kSceneTitle);
    t.frames(10);
    ranking->tapClose1(nullptr);
    tap(ranking->m_closeButton);
    t.frames(40);
    EXPECT_EQ(built[SceneId::Title], 1);
    EXPECT_EQ(clicks(), 1);
    EXPECT_EQ(zbtest::count(t.audio.log, "stopMusic"), 0);
    EXPECT_EQ(t.director->currentScene()->isTransition(), false);
}

// A reply that comes after the player has left finds the scene as it was left.
TEST_F(RankingList, RepliesAfterLeavingDoNotTouchTheScene) {
    open();
    const size_t list = t.http.requests().size() - 1;
    tap(ranking->m_closeButton);
    t.frames(50);  // the fade is over; `scene` is still held, so the layer lives on
    ASSERT_EQ(built[SceneId::Title], 1);
    t.http.reply(list, 200, kThreeRows);
    t.frames(1);
    EXPECT_NE(ranking->m_loadingAnim, nullptr);
    EXPECT_EQ(ranking->m_nameButton, nullptr);
    EXPECT_EQ(headerTexts(), (std::vector<std::string>{"—", "—", "—"}));
    EXPECT_EQ(ServerRequests::shared().records()[0].fate, ReplyFate::Dropped);

    // The same for a name update: its reply is not heard, and stores nothing.
    t.settings.setInt(keys::kRankUid, 5);
    showList(kThreeRows);
    tap(ranking->m_nameButton);
    ranking->m_nameBox->setText("Mike");
    tap(ranking->m_registerButton);
    t.run(zb::Scene::create());
    answer("success,77");
    EXPECT_EQ(overlay(), "mask");
    EXPECT_EQ(ranking->m_ownNameLabel->string(), "Tama");
    EXPECT_EQ(t.settings.getInt(keys::kRankUid), 5);
}

}  // namespace
