#pragma once
// The rows of the achievement table (1..40, the numbers under which their flags are saved) by
// what earns them. Each country names its own row in the country table.
#include <cstddef>

namespace virus::achievement_row {

// Won in under a minute, 45 seconds, 30 seconds, 2 minutes, 3 minutes.
inline constexpr int kWinUnder1Min = 11;
inline constexpr int kWinUnder45Sec = 12;
inline constexpr int kWinUnder30Sec = 13;
inline constexpr int kWinUnder2Min = 14;
inline constexpr int kWinUnder3Min = 15;

// Level 200 with the virus colour c (1..5).
constexpr int level_200(int colour) {
  return 15 + colour;
}

// Won with a stat still at 1.
inline constexpr int kWinWith1Damage = 26;
inline constexpr int kWinWith1Infections = 27;
inline constexpr int kWinWith1Spread = 28;
inline constexpr int kWinWith1Reduction = 29;
inline constexpr int kWinWith1Complexity = 30;

// Kill milestones 5k, 10k, 15k, 30k, 60k: rows 31..35 in that order.
inline constexpr double kKills[5] = {5000, 10000, 15000, 30000, 60000};
constexpr int kills(std::size_t i) {
  return 31 + static_cast<int>(i);
}

// Honor milestones 1k, 5k, 15k, 30k, 90k: rows 36..40 in that order.
inline constexpr double kHonor[5] = {1000, 5000, 15000, 30000, 90000};
constexpr int honor(std::size_t i) {
  return 36 + static_cast<int>(i);
}

}  // namespace virus::achievement_row
