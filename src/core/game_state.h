#pragma once
// The one record of every game-wide value, expanded from core/game_fields.def. Numbered
// families are arrays indexed from 1; the field table maps every name ("county_1_pop",
// "achivement_40", "virus_up_2") to its storage.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace virus {

struct GameState {
#define GAME_SAVED(member, first_start, section, save_order) double member = first_start;
#define GAME_LOCAL(member, first_start) double member = first_start;
#define GAME_FAMILY(member, size) std::array<double, size> member{};
#include "core/game_fields.def"

  GameState();  // the first-start values (name 1 until drawn)
};

struct FieldInfo {
  std::string name;
  double& (*storage)(GameState&) = nullptr;
  double first_start = 0;
  bool saved = false;
  std::string_view save_section;  // empty when not saved
  int save_order = -1;            // place in the save record, -1 when not saved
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
