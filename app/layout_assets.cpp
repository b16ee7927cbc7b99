/*
 * Checks that the pictures the screens are laid out from are in the assets folder, and words what
 * is missing as a message. checkLayoutAssets() tests the folder, then walks the list from
 * layoutPictures(); an empty string means nothing is missing. Pictures are tested for presence and
 * size, not decoded.
 */
#include "app/layout_assets.h"

#include <sys/stat.h>

namespace zabolin {
namespace {
// An empty file counts as missing, and so does a path stat fails on; a symbolic link is judged by
// its target.
bool isFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}
bool isDir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

const std::vector<std::string>& layoutPictures() {
    static const std::vector<std::string> pictures = {
        // the pit and the displays above it
        "back/Field0.png", "back/Field1.png", "back/Field2.png", "back/metor/NTback0.png",
        "back/metor/NTback1.png", "back/metor/Time0.png", "back/metor/Time1.png",
        "back/metor/Nmeter.png", "back/Sback0.png", "back/Sback1.png",
        "button/Itijiteisi.png",
        // the pause window's buttons
        "button/b_gback0.png", "button/b_gback1.png", "button/b_tback0.png", "button/b_tback1.png",
        // the title's row of buttons and the logo under it
        "button/Apps0.png", "button/Apps1.png", "button/Ranking0.png", "button/Ranking1.png",
        "button/Twitter0.png", "button/Twitter1.png", "button/soundon0.png", "button/soundon1.png",
        "back/Tname0.png", "back/Tname1.png",
        // the result screen's buttons
        "button/sukoa_ritoraibotan0.png", "button/sukoa_ritoraibotan1.png", "button/Game0.png",
        "button/Game1.png", "button/tback0.png", "button/tback1.png"};
    return pictures;
}

std::string checkLayoutAssets(const std::string& assetRoot) {
    // Tested first, since otherwise a wrong folder would be reported as a long list of lacking
    // pictures.
    if (!isDir(assetRoot)) return "the assets folder " + assetRoot + " is missing";
    std::string missing;
    int count = 0;
    for (const std::string& p : layoutPictures()) {
        if (isFile(assetRoot + "/" + p)) continue;
        // Names the first three but keeps counting: with five missing, the message ends in "and 2
        // more".
        if (++count <= 3) missing += (missing.empty() ? "" : ", ") + p;
    }
    if (count == 0) return "";
    if (count > 3) missing += " and " + std::to_string(count - 3) + " more";
    return "the assets folder " + assetRoot +
           " lacks pictures the screens are laid out from: " + missing;
}

}  // namespace zabolin
