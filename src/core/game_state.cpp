/*
 * Expands the field list in core/game_fields.def into first-start values and a table that ties
 * each name to its storage. Lookups by name search that table and then call the entry's accessor
 * on the state at hand, so one table serves every GameState.
 */
#include "core/game_state.h"

namespace virus {

GameState::GameState() {
// Only numbered items need setting here; plain members have their initial values from the struct.
#define GAME_ITEM(member, index, name, first_start, section, save_order) \
  member[index] = first_start;
#include "core/game_fields.def"
}

const std::vector<FieldInfo>& game_state_fields() {
  // clang-format off
  static const std::vector<FieldInfo> fields = {
#define GAME_SAVED(member, first_start, section, save_order) \
  {#member, [](GameState& s) -> double& { return s.member; }, first_start, true, section, save_order},
#define GAME_LOCAL(member, first_start) \
  {#member, [](GameState& s) -> double& { return s.member; }, first_start, false, {}, -1},
#define GAME_ITEM(member, index, name, first_start, section, save_order) \
  {name, [](GameState& s) -> double& { return s.member[index]; }, first_start, true, section, save_order},
#include "core/game_fields.def"
  };
  // clang-format on
  return fields;
}

const FieldInfo* find_field(std::string_view name) {
  for (const auto& f : game_state_fields())
    if (f.name == name) return &f;
  return nullptr;
}

double& field(GameState& s, const FieldInfo& f) {
  return f.storage(s);
}

double field(const GameState& s, const FieldInfo& f) {
  // Reading only: the accessor takes a mutable state so that one table serves both.
  return f.storage(const_cast<GameState&>(s));
}

double* field_ptr(GameState& s, std::string_view name) {
  const FieldInfo* f = find_field(name);
  return f ? &field(s, *f) : nullptr;
}

}  // namespace virus
