// What --version prints for the game and for its score server alike, in the form GNU programs
// use: name and version, then who holds the copyright and under which licence.
#pragma once

#include <string>

namespace zabolin {

inline std::string versionText(const std::string& program, const std::string& version) {
    return program + " " + version +
           "\n"
           "Copyright (C) 2026 Zabolin developers\n"
           "License MIT <https://opensource.org/licenses/MIT>\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace zabolin
