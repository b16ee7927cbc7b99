// The ranking list's benchmarks answer the list request with this: `rows` players under a named
// player ranked twelfth, names and scores as long as a real ranking's.
#pragma once

#include <string>

namespace zbbench {

inline std::string rankingReply(int rows) {
    std::string body = std::to_string(rows) + ",Tama,12,45670,点#";
    for (int i = 1; i <= rows; ++i)
        body += (i > 1 ? "|" : "") + std::to_string(i) + ",Player" + std::to_string(i) + "," +
                std::to_string(100000 - i) + ",点";
    return body;
}

}  // namespace zbbench
