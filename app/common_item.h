// The state every scene shares: the score handed from the game to the result screen, the play
// and fever clocks with the time to take off them, the sound and language switches, the share
// texts and the store addresses. One instance per process, reached through sharedCommonItem();
// scenes read and write its fields directly.
#pragma once

#include <cstdint>
#include <string>

namespace zabolin {

// Codes of m_sceneNo.
inline constexpr int32_t kSceneTitle = 0;
inline constexpr int32_t kSceneStartPressed = 1;
inline constexpr int32_t kSceneGameFromTutorialOrRetry = 2;
inline constexpr int32_t kSceneResult = 3;

class CommonItem {
  public:
    // Creates the instance on the first call; every call refreshes m_notJapanese from the
    // device language, and the store addresses with it.
    static CommonItem* sharedCommonItem();
    // Grouped by three with commas: 1234567 -> "1,234,567".
    static std::string formatNumber(int32_t value);
    // Seconds on the game's clock (monotonic; only differences mean anything).
    static double getSec();

    int32_t m_lastScore = 0;
    std::string m_shareLink;
    int32_t m_sceneNo = kSceneTitle;
    double m_playStartSec = 0;
    double m_playPausedSec = 0;
    double m_feverPausedSec = 0;
    double m_backgroundSec = 0;
    // Set while a background span is being counted, so an unpaired return adds nothing.
    bool m_backgroundMarked = false;
    double m_pauseStartSec = 0;
    bool m_isPaused = false;
    int32_t m_notJapanese = 1;
    bool m_adSpotsRegistered = false;
    int32_t m_soundOff = 0;
    // True while the registration screen was opened from the ranking list: its back button
    // returns there, and to the title otherwise.
    bool m_registrationFromRanking = false;
    std::string m_packageId;
    std::string m_recordHeadJa;
    std::string m_recordTailJa;
    std::string m_recordHeadEn;
    std::string m_recordTailEn;
    std::string m_scoreUnit;
    // The store's details page of the game and the maker's page, in the player's language.
    std::string m_reviewUrl;
    std::string m_developerUrl;

    // Language-dependent picture name: base + "0.png" on a Japanese device, base + "1.png" else.
    std::string localized(const std::string& base) const;

  private:
    CommonItem();
    void setStoreAddresses();
    static CommonItem* m_mySingleton;
};

}  // namespace zabolin
