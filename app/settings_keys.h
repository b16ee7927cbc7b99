// The keys under which the game keeps what must outlive the process. Every key holds an integer
// and reads as 0 until it is first written.
#pragma once

#include <array>

namespace zabolin::keys {

inline constexpr const char* kSoundFlag = "SOUNDFLG";    // 1 = sound off
inline constexpr const char* kTutorialFlag = "TUTOFLG";  // 1 once the tutorial was finished
inline constexpr const char* kScore1 = "SCORE_1";        // best score
inline constexpr const char* kScore2 = "SCORE_2";
inline constexpr const char* kScore3 = "SCORE_3";
inline constexpr const char* kReviewCount = "REVIEWCNT";   // new best scores made so far
inline constexpr const char* kReviewNo = "REVIEWNO";       // 1 once the review was accepted
inline constexpr const char* kRankUid = "RANK_UID";        // user id on the score server; 0 = none
inline constexpr const char* kRankPolicy = "RANK_POLICY";  // 1 once the policy was accepted
// 1 = a still screen: no sparkles, puffs or other flying bits; set from the configuration file
inline constexpr const char* kReducedMotion = "REDUCED_MOTION";

inline constexpr std::array<const char*, 10> kAll = {
    kSoundFlag,   kTutorialFlag, kScore1,  kScore2,     kScore3,
    kReviewCount, kReviewNo,     kRankUid, kRankPolicy, kReducedMotion};

}  // namespace zabolin::keys
