#pragma once
// The fifteen countries in which outbreaks take place, and the nation mix of their crowds.
#include <array>
#include <string_view>

#include "core/game_state.h"
#include "engine/rng.h"

namespace virus {

enum Climate { desert = 1, tropic = 2, cold = 3, normal = 4, urban = 5 };
enum Nation { european = 1, asian = 2, african = 3 };

struct NationOverride {
  double threshold = 0;  // succeeds when a draw out of 100 is above it
  int nation = 0;
};

struct Country {
  int number = 0;
  std::string_view name;
  std::string_view name_ru;  // the form used after "Уничтожьте"
  int climate = 0;
  double dev = 0;
  double land = 0;
  int unlock_level = 0;  // 0: always open
  double honor = 0;
  int achievement = 0;
  int base_nation = 0;
  std::array<NationOverride, 2> overrides{};
  int override_count = 0;
};

// The country's name as a title shows it, in the player's language: the English name, or the
// Russian dictionary form (the table keeps the form the achievement texts need).
std::string_view country_title(int number, double lang);

// Rows 1..15; any other number is not a country.
const Country* find_country(double number);
const Country& country(int number);
inline constexpr int kCountryCount = 15;

// Copies the selected country's climate, development and land into the state; any value of
// `county` outside 1..15 leaves them as they were.
void apply_country(GameState& s);

// The nation of a new human of the country: the base nation, then every override in turn,
// each with a fresh draw, a later success replacing an earlier one.
int draw_nation(const Country& c, Rng& rng);

}  // namespace virus
