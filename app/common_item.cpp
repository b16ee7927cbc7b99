/*
 * Holds the one object the scenes share and brings it up to date on each access.
 * sharedCommonItem() sets the language flag first and then builds the store addresses from it, so
 * the two agree when the caller gets the pointer. localized() picks pictures by the same flag.
 */
#include "app/common_item.h"

#include "app/build_settings.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/host.h"

namespace zabolin {

CommonItem* CommonItem::m_mySingleton = nullptr;

CommonItem::CommonItem()
    : m_packageId(build::kPackageId),
      m_recordHeadJa("記録 "),
      m_recordTailJa("点！\n"),
      m_recordHeadEn("Record "),
      m_recordTailEn("!\n") {}

// The store's pages in the player's language, which may change between two calls.
void CommonItem::setStoreAddresses() {
    const std::string hl = m_notJapanese ? "&hl=en" : "&hl=ja";
    const std::string store = build::kStoreBaseUrl;
    m_reviewUrl = store + "store/apps/details?id=" + m_packageId + hl;
    m_developerUrl = store + "store/apps/developer?id=" + build::kDeveloperId + hl;
}

CommonItem* CommonItem::sharedCommonItem() {
    if (!m_mySingleton) m_mySingleton = new CommonItem();
    zb::Director* d = zb::Director::get();
    const std::string lang = d ? d->host().language() : zb::environmentLanguage();
    // Only the exact string "ja" gives 0; any other, an empty one included, gives 1.
    m_mySingleton->m_notJapanese = lang == "ja" ? 0 : 1;
    m_mySingleton->setStoreAddresses();
    return m_mySingleton;
}

std::string CommonItem::formatNumber(int32_t value) {
    const std::string digits = std::to_string(value);
    std::string reversed;
    int run = 0;
    // Walks from the last digit to the first and turns the result round at the end: -123456
    // collects "654,321-" and returns "-123,456". The test comes before the decrement, so the
    // unsigned index stops cleanly after 0.
    for (size_t i = digits.size(); i-- > 0;) {
        reversed += digits[i];
        ++run;
        // No separator after the leading digit, nor between a minus sign and the digits.
        if (run == 3 && i > 0 && digits[i - 1] != '-') {
            reversed += ',';
            run = 0;
        }
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

double CommonItem::getSec() {
    if (zb::Director* d = zb::Director::get()) return d->clock().now();
    return zb::SteadyClock().now();
}

std::string CommonItem::localized(const std::string& base) const {
    return base + std::to_string(m_notJapanese) + ".png";
}

}  // namespace zabolin
