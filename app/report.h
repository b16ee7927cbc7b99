// The --report file: one JSON object with what the run did, read from the program's real state.
#pragma once

#include <string>

namespace zb {
class Director;
class KeyboardFocus;
}  // namespace zb

namespace zabolin {

// With `keys`, the report also says which buttons the keyboard can press and which has the focus.
std::string buildReport(const zb::Director& d, const zb::KeyboardFocus* keys = nullptr);
bool writeReport(const zb::Director& d, const std::string& path,
                 const zb::KeyboardFocus* keys = nullptr);

}  // namespace zabolin
