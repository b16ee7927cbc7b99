// What every fuzz target shares: a reader that takes typed values off the front of the input,
// and a check that ends the run loudly when a promise of the code under test is broken (the
// sanitizers catch the memory and arithmetic faults; these catch wrong answers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define ZB_FUZZ_CHECK(cond)                                                                   \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #cond);   \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

namespace zbfuzz {

class Input {
  public:
    Input(const uint8_t* data, size_t size)
        : text_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return text_.empty(); }
    uint8_t byte() {
        if (text_.empty()) return 0;
        const auto b = static_cast<uint8_t>(text_.front());
        text_.remove_prefix(1);
        return b;
    }
    // The text up to the next line feed (which is dropped), or the rest.
    std::string line() {
        const size_t end = text_.find('\n');
        std::string piece(text_.substr(0, end));
        text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
        return piece;
    }
    std::string rest() {
        std::string all(text_);
        text_ = {};
        return all;
    }

  private:
    std::string_view text_;
};

inline bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace zbfuzz
