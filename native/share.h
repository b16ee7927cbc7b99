// Sharing: the title shares the game with a stock picture, the result screen a score with a
// capture of itself. Both texts end with the store links the title fetched. The game writes the
// picture into its writable directory and hands text and picture to the host's share dialog;
// the host (on the desktop: clipboard and pictures folder) says in a toast what it did, and when
// the game itself cannot write the picture it says so the same way.
#pragma once

#include <cstdint>
#include <string>

namespace zabolin {

class CommonItem;

inline constexpr char kTitleShareFile[] = "zabolin_1.png";
inline constexpr char kResultShareFile[] = "zabolin_2.png";
inline constexpr char kTitleSharePicture[] = "back/Twitter";  // + language digit + ".png"
inline constexpr float kTitleShareDelay = 1.0f;               // seconds from tap to dialog
inline constexpr float kShareNoticeSec = 2.0f;                // how long the toast stays
inline constexpr int kShareNoticeTag = 998;
inline constexpr int kShareNoticeZ = 10000;  // above the fade cover

// The title's advertising text in the device's language, then `shareLink`.
std::string titleShareText(int32_t notJapanese, const std::string& shareLink);
// The score line (head, the grouped m_lastScore, tail), the product line, then m_shareLink.
std::string resultShareText(const CommonItem& common);

// `name` in the host's writable directory.
std::string shareFilePath(const std::string& name);
// Writes the title's share picture (a built asset) to `target` without alpha channel. When it
// cannot, the player is told and the answer is false.
bool saveTitleSharePicture(const std::string& asset, const std::string& target);
// Asks the host's share dialog for `text` and `picture`; tells the player when there is none.
void openShareDialog(const std::string& text, const std::string& picture);

// What became of a share, as the player is told.
enum class ShareOutcome {
    Shared,             // text on the clipboard, picture saved at the path given
    TextNotCopied,      // picture saved at the path given, no clipboard
    PictureNotSaved,    // text on the clipboard, no picture
    NothingDone,        // neither
    NoShareDialog,      // the host has no share dialog
    PictureNotWritten,  // the game could not write or capture the picture
};
// What the toast says of `outcome` in the device's language: a headline, then detail lines (the
// folder of `path`, where the picture was saved, among them), one per "\n".
std::string shareNoticeText(ShareOutcome outcome, bool japanese, const std::string& path);
// The lines added to a share's notice when no score server is set: the text went without the
// links the server gives, and how to set one.
std::string offlineShareNote(bool japanese);
// Shows `text` as a toast over the running scene, above its bottom margin, for kShareNoticeSec
// (longer for more lines), replacing one still shown: the first line as the headline, the others
// smaller under it.
void showShareNotice(const std::string& text);
// `path` with the home directory written as "~", to keep the line short.
std::string pathForPlayer(const std::string& path);

}  // namespace zabolin
