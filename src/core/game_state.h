#pragma once
// The one record of every game-wide value. Numbered families are arrays indexed from 1; the
// field table maps every name ("county_1_pop", "achivement_40", "virus_up_2") to its storage.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace virus {

struct GameState {
  // Virus and progress, all saved.
  double lvl = 10;
  double name = 1;
  double c = 1;
  double free = 0;
  double acid = 6;
  double infections = 6;
  double spread = 1;
  double resist = 1;
  double difficulty = 1;
  double kill = 0;
  double climate = 1;
  double win = 0;
  std::array<double, 16> county_pop{};  // county_1_pop .. county_15_pop at [1..15]
  double nation = 1;
  double honor = 0;
  double achivement = 0;
  std::array<double, 41> achivement_flag{};  // achivement_1 .. achivement_40 at [1..40]
  std::array<double, 5> virus_up{};          // virus_up_1 .. virus_up_4 at [1..4]

  // Settings, all saved but effects.
  double fake_colour = 0;
  double speak = 0;
  double back = 0;
  double show_kill = 0;
  double show_fps = 0;
  double sound = 1;
  double lang = 1;
  double show_hp = 0;
  double effects = 1;

  // Selected country, not saved.
  double county = 3;
  double country_climate = 0;
  double dev = 0;
  double land = 0;

  // Outbreak in progress and screen state, not saved.
  double toxic = 1;
  double antidote = 0;
  double time = 0;
  double time_2 = 0;
  double type = 0;
  double info = -666;

  GameState();  // the first-start values (name 1 until drawn)
};

struct FieldInfo {
  std::string name;
  std::size_t offset = 0;
  double first_start = 0;
  bool saved = false;
};

// Every field by name, in the order of the record's description.
const std::vector<FieldInfo>& game_state_fields();
const FieldInfo* find_field(std::string_view name);
double& field(GameState& s, const FieldInfo& f);
double field(const GameState& s, const FieldInfo& f);
// nullptr for an unknown name.
double* field_ptr(GameState& s, std::string_view name);

// The people field of a country 1..15.
inline double& county_pop(GameState& s, int county) {
  return s.county_pop[static_cast<std::size_t>(county)];
}

}  // namespace virus
