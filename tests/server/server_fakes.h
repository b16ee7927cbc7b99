// Stand-ins the server tests share: a clock moved by hand, an id source that plays back a script
// and counts its draws, and a temporary directory removed afterwards.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "server/id_source.h"
#include "server/rate_limiter.h"

namespace zbservertest {

class FakeClock final : public zabolin::server::MonotonicClock {
  public:
    double seconds() const override { return now_; }
    void advance(double s) { now_ += s; }

  private:
    double now_ = 5000.0;
};

// Plays `values` in order, then counts up from 1000000 so a test never runs dry.
class ScriptedIds final : public zabolin::server::IdSource {
  public:
    explicit ScriptedIds(std::vector<uint32_t> values = {}) : values_(std::move(values)) {}
    uint32_t next32() override {
        ++draws_;
        if (next_ < values_.size()) return values_[next_++];
        return 1000000 + static_cast<uint32_t>(draws_);
    }
    size_t draws() const { return draws_; }

  private:
    std::vector<uint32_t> values_;
    size_t next_ = 0;
    size_t draws_ = 0;
};

struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/zbserver-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

}  // namespace zbservertest
