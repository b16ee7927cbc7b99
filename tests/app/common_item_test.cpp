// Shared state: number formatting, the single instance, the language flag and store addresses.
#include "app/common_item.h"

#include <gtest/gtest.h>

#include "support/test_director.h"

namespace {
using zabolin::CommonItem;

// The cases sit on the edges where a separator appears: 999 has none and 1000 is the first with
// one. 2147483647 is the largest int32_t, and -123 against -1234 shows that the minus sign must
// not count as a digit when grouping.
TEST(FormatNumber, GroupsDigitsByThree) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {100000, "100,000"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {2147483647, "2,147,483,647"},
        {-1234, "-1,234"},
        {-123, "-123"},
    };
    for (auto [v, text] : cases) EXPECT_EQ(CommonItem::formatNumber(v), text) << v;
}

// The language changes between two calls for the same object, so the second call has to refresh
// the flag rather than keep the value from the first. The flag also ends the picture's name: 0
// gives back/Tname0.png, 1 gives back/Tname1.png.
TEST(CommonItem, OneInstanceWhoseLanguageFlagFollowsTheDevice) {
    zbtest::TestDirector t;
    t.host.lang = "ja";
    CommonItem* a = CommonItem::sharedCommonItem();
    EXPECT_EQ(a->m_notJapanese, 0);
    EXPECT_EQ(a->localized("back/Tname"), "back/Tname0.png");
    t.host.lang = "zh";
    CommonItem* b = CommonItem::sharedCommonItem();
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->m_notJapanese, 1);
    EXPECT_EQ(b->localized("back/Tname"), "back/Tname1.png");
}

TEST(CommonItem, StoreAddressesAndShareTexts) {
    zbtest::TestDirector t;
    CommonItem* c = CommonItem::sharedCommonItem();
    const std::string tail = c->m_packageId + "&amp;hl=ja";
    // Sizes are unsigned, so a shorter address would wrap the subtraction below and make substr
    // throw; this stops the test first.
    ASSERT_GE(c->m_reviewUrl.size(), tail.size());
    EXPECT_EQ(c->m_reviewUrl.substr(c->m_reviewUrl.size() - tail.size()), tail);
    EXPECT_NE(c->m_reviewUrl.find("store/apps/details?id="), std::string::npos);
    EXPECT_NE(c->m_developerUrl.find("store/apps/developer?id="), std::string::npos);
    EXPECT_EQ(c->m_recordHeadJa, "記録 ");
    EXPECT_EQ(c->m_recordTailJa, "点！\n");
    EXPECT_EQ(c->m_recordHeadEn, "Record ");
    EXPECT_EQ(c->m_recordTailEn, "!\n");
}

TEST(CommonItem, GetSecRunsOnTheInjectedClock) {
    zbtest::TestDirector t;
    const double a = CommonItem::getSec();
    t.clock.advance(2.5);
    EXPECT_DOUBLE_EQ(CommonItem::getSec() - a, 2.5);
}

}  // namespace
