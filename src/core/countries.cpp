/*
 * Holds the country table and answers questions about it: title, row, the values copied into the
 * state and the nation of a new human. Row 0 of both tables is blank, so that a country's number
 * is its index; a new or moved country must take the same place in both. Numbers from the state
 * are doubles and go through find_country, which checks them before they become an index.
 */
#include "core/countries.h"

#include <cmath>

namespace virus {

namespace {
// clang-format off
constexpr std::array<Country, 16> kCountries = {{
  {},
  { 1, "Turkey",      "Турцию",          tropic, 0.7, 1.2,  25,     2,  1, african,  {{{99, european}, {99, asian}}},   2},
  { 2, "Russia",      "Россию",          cold,   1.3, 2.0, 100,   130,  2, european, {{{90, asian}}},                    1},
  { 3, "Morocco",     "Морокко",         desert, 0.6, 0.8,   0,     1,  3, african,  {{{99, european}}},                 1},
  { 4, "Germany",     "Германию",        normal, 1.9, 1.3, 175,  8000,  4, european, {{{99, asian}, {95, african}}},     2},
  { 5, "USA",         "США",             urban,  2.0, 1.8, 200, 15000,  5, european, {{{85, asian}, {70, african}}},     2},
  { 6, "Canada",      "Канаду",          cold,   1.8, 1.9, 175,  4000,  6, european, {{{70, asian}, {85, african}}},     2},
  { 7, "Japan",       "Японию",          urban,  1.5, 0.9, 125,   500,  7, asian,    {{{99, european}}},                 1},
  { 8, "France",      "Францию",         normal, 0.9, 1.4,  50,     8,  8, european, {{{90, asian}, {80, african}}},     2},
  { 9, "China",       "Китай",           desert, 1.6, 1.7, 150,  1000,  9, asian,    {{{99, european}}},                 1},
  {10, "India",       "Индию",           tropic, 1.7, 1.6, 150,  2000, 10, african,  {{{99, european}, {99, asian}}},    2},
  {11, "UK",          "Великобританию",  normal, 1.4, 1.0, 125,   250, 21, european, {{{80, african}, {90, asian}}},     2},
  {12, "South Korea", "Южную Корею",     urban,  1.0, 0.7,  75,    15, 22, asian,    {{{99, european}}},                 1},
  {13, "Brazil",      "Бразилию",        tropic, 1.2, 1.5, 100,    60, 23, african,  {{{40, european}, {90, asian}}},    2},
  {14, "Sweden",      "Швецию",          cold,   0.8, 1.1,  50,     5, 24, european, {{{95, asian}, {95, african}}},     2},
  {15, "UAE",         "ОАЭ",             desert, 1.1, 0.6,  75,    30, 25, african,  {{{90, european}}},                 1},
}};
// clang-format on

constexpr std::array<std::string_view, 16> kTitlesRu = {
    "",        "Турция", "Россия", "Марокко",        "Германия",    "США",      "Канада", "Япония",
    "Франция", "Китай",  "Индия",  "Великобритания", "Южная Корея", "Бразилия", "Швеция", "ОАЭ"};
}  // namespace

// Language 2 gives the Russian title and every other value the English one. A number outside the
// table gives an empty view.
std::string_view country_title(int number, double lang) {
  const Country* c = find_country(number);
  if (!c) return {};
  return lang == 2 ? kTitlesRu[static_cast<size_t>(number)] : c->name;
}

const Country* find_country(double number) {
  // The range test is negated so that NaN fails it as well. The floor test turns away fractions:
  // 2.5 would otherwise be cut to 2 and pass for Russia.
  if (!(number >= 1 && number <= kCountryCount) || number != std::floor(number)) return nullptr;
  return &kCountries[static_cast<size_t>(number)];
}

const Country& country(int number) {
  // No check here, unlike find_country: the caller must pass 1..15. 0 would give the blank row.
  return kCountries[static_cast<size_t>(number)];
}

void apply_country(GameState& s) {
  if (const Country* c = find_country(s.county)) {
    s.country_climate = c->climate;
    s.dev = c->dev;
    s.land = c->land;
  }
}

int draw_nation(const Country& c, Rng& rng) {
  int nation = c.base_nation;
  // The order of the overrides matters, as the last success wins. For Canada (asian above 70,
  // african above 85) draws of 75 and 80 give asian, 75 and 90 give african, and 60 and 80 leave
  // the base, european.
  for (int i = 0; i < c.override_count; ++i)
    if (rng.draw(100) > c.overrides[static_cast<size_t>(i)].threshold)
      nation = c.overrides[static_cast<size_t>(i)].nation;
  return nation;
}

}  // namespace virus
