/*
 * Records advertising calls instead of carrying them out: every operation appends one AdCall to
 * calls_, in the order received, and writes a log line. Nothing ties a show to an earlier
 * registration, so showing an unregistered spot is recorded like any other. The record grows until
 * clear() is called.
 */
#include "native/imobile_module.h"

#include "engine/log.h"

namespace zabolin {

ImobileModule& ImobileModule::shared() {
    static ImobileModule module;
    return module;
}

void ImobileModule::registerSpotFullScreen(const std::string& publisherId,
                                           const std::string& mediaId, const std::string& spotId) {
    calls_.push_back({.op = AdCall::Op::RegisterFullScreen,
                      .spotId = spotId,
                      .publisherId = publisherId,
                      .mediaId = mediaId});
    ZB_LOGI("ad spot %s registered (full screen)", spotId.c_str());
}

void ImobileModule::registerSpotInline(const std::string& publisherId, const std::string& mediaId,
                                       const std::string& spotId) {
    calls_.push_back({.op = AdCall::Op::RegisterInline,
                      .spotId = spotId,
                      .publisherId = publisherId,
                      .mediaId = mediaId});
    ZB_LOGI("ad spot %s registered (inline)", spotId.c_str());
}

void ImobileModule::show(const std::string& spotId) {
    // Fields not named here keep their AdCall defaults: empty publisher and media ids, zero
    // placement values and a false flag. The defaulted operator== compares those as well, so an
    // entry expected to match must leave them alone.
    calls_.push_back({.op = AdCall::Op::ShowFullScreen, .spotId = spotId});
    ZB_LOGI("ad spot %s asked to show; desktop builds show no advertisements", spotId.c_str());
}

void ImobileModule::show(const std::string& spotId, int adType, int horizontal, int vertical,
                         bool flag) {
    calls_.push_back({.op = AdCall::Op::ShowInline,
                      .spotId = spotId,
                      .adType = adType,
                      .horizontal = horizontal,
                      .vertical = vertical,
                      .flag = flag});
    ZB_LOGI("ad spot %s asked to show inline; desktop builds show no advertisements",
            spotId.c_str());
}

}  // namespace zabolin
