// Shared state: number formatting, the single instance, the language flag and store addresses.
#include "app/common_item.h"

#include <gtest/gtest.h>

#include "app/build_settings.h"
#include "support/test_director.h"

namespace {
using zabolin::CommonItem;

// Checks CommonItem through its static calls: formatNumber over a table of values, and the shared
// instance and clock under a TestDirector that stands in for the device. The tests that depend on
// language or time build the TestDirector first, change its host or clock, and only then ask
// CommonItem again. A language change reaches the instance through the next sharedCommonItem call,
// so setting the language comes before fetching it.
TEST(FormatNumber, GroupsDigitsByThree) {
    // The minus sign must not count as a digit: -123 has four characters but gets no comma.
    // 2147483647 is the largest int32_t.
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
    // The page's language follows the player's, also when it changes during a run.
    for (const auto& [lang, hl] : {std::pair{"ja", "&hl=ja"}, {"en", "&hl=en"}, {"ja", "&hl=ja"}}) {
        // The third round returns to ja, which shows that the en suffix does not stick.
        t.host.lang = lang;
        const CommonItem* c = CommonItem::sharedCommonItem();
        EXPECT_EQ(c->m_reviewUrl, std::string(zabolin::build::kStoreBaseUrl) +
                                      "store/apps/details?id=" + c->m_packageId + hl);
        EXPECT_EQ(c->m_developerUrl, std::string(zabolin::build::kStoreBaseUrl) +
                                         "store/apps/developer?id=" +
                                         zabolin::build::kDeveloperId + hl);
    }
    CommonItem* c = CommonItem::sharedCommonItem();
    EXPECT_EQ(c->m_recordHeadJa, "記録 ");
    EXPECT_EQ(c->m_recordTailJa, "点！\n");
    EXPECT_EQ(c->m_recordHeadEn, "Record ");
    EXPECT_EQ(c->m_recordTailEn, "!\n");
}

TEST(CommonItem, GetSecRunsOnTheInjectedClock) {
    zbtest::TestDirector t;
    // Only the difference is compared, so the clock's starting value does not matter.
    const double a = CommonItem::getSec();
    t.clock.advance(2.5);
    EXPECT_DOUBLE_EQ(CommonItem::getSec() - a, 2.5);
}

}  // namespace
