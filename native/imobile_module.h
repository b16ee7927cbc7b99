// The desktop's stand-in for the advertising SDK's native module that serves the Japanese
// advertisements: full-screen and inline spots are registered and shown by id. The desktop shows
// no advertisements, so the module keeps a record of every call (tests read it) and logs it.
#pragma once

#include <string>
#include <vector>

namespace zabolin {

struct AdCall {
    enum class Op { RegisterFullScreen, RegisterInline, ShowFullScreen, ShowInline };
    Op op = Op::RegisterFullScreen;
    std::string spotId = {};
    std::string publisherId = {};  // registrations only
    std::string mediaId = {};      // registrations only
    int adType = 0;                // inline shows only
    int horizontal = 0;
    int vertical = 0;
    bool flag = false;

    bool operator==(const AdCall&) const = default;
};

class ImobileModule {
  public:
    static ImobileModule& shared();

    void registerSpotFullScreen(const std::string& publisherId, const std::string& mediaId,
                                const std::string& spotId);
    void registerSpotInline(const std::string& publisherId, const std::string& mediaId,
                            const std::string& spotId);
    // A registered full-screen spot.
    void show(const std::string& spotId);
    // A registered inline spot, with the SDK's ad type, alignments and flag.
    void show(const std::string& spotId, int adType, int horizontal, int vertical, bool flag);

    const std::vector<AdCall>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

  private:
    std::vector<AdCall> calls_;
};

}  // namespace zabolin
