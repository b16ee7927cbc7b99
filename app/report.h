// The --report file: one JSON object with what the run did, read from the program's real state.
#pragma once

#include <string>

namespace zb {
class Director;
}

namespace zabolin {

std::string buildReport(const zb::Director& d);
bool writeReport(const zb::Director& d, const std::string& path);

}  // namespace zabolin
