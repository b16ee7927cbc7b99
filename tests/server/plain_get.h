// Plain blocking GETs against a zabolin-server the test started, for many client threads at
// once (the game's own client pumps on one thread).
#pragma once

#include <cstdlib>
#include <string>
#include <utility>

#include "raw_http.h"

namespace zbservertest {

// One GET over a fresh connection, as a plain blocking exchange: status and body, or status 0
// when nothing came back (a server that is gone).
inline std::pair<int, std::string> plainGet(int port, const std::string& target) {
    const Exchange e = request(port, target);
    return {e.status, e.body};
}

inline int portOf(const std::string& url) {
    return std::atoi(url.c_str() + url.rfind(':') + 1);
}

}  // namespace zbservertest
