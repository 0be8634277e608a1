#include "core/game_state.h"

namespace virus {

GameState::GameState() {
  for (int i = 1; i <= 15; ++i) county_pop[static_cast<std::size_t>(i)] = 1000;
}

namespace {

std::vector<FieldInfo> build_fields() {
  std::vector<FieldInfo> f;
  const GameState defaults;
  auto add = [&](std::string name, std::size_t offset, bool saved) {
    const auto* base = reinterpret_cast<const char*>(&defaults);
    const double first = *reinterpret_cast<const double*>(base + offset);
    f.push_back({std::move(name), offset, first, saved});
  };
#define VIRUS_FIELD(member, saved) add(#member, offsetof(GameState, member), saved)
  VIRUS_FIELD(lvl, true);
  VIRUS_FIELD(name, true);
  VIRUS_FIELD(c, true);
  VIRUS_FIELD(free, true);
  VIRUS_FIELD(acid, true);
  VIRUS_FIELD(infections, true);
  VIRUS_FIELD(spread, true);
  VIRUS_FIELD(resist, true);
  VIRUS_FIELD(difficulty, true);
  VIRUS_FIELD(kill, true);
  VIRUS_FIELD(climate, true);
  VIRUS_FIELD(win, true);
  for (int i = 1; i <= 15; ++i)
    add("county_" + std::to_string(i) + "_pop",
        offsetof(GameState, county_pop) + sizeof(double) * static_cast<std::size_t>(i), true);
  VIRUS_FIELD(nation, true);
  VIRUS_FIELD(honor, true);
  VIRUS_FIELD(achivement, true);
  for (int i = 1; i <= 40; ++i)
    add("achivement_" + std::to_string(i),
        offsetof(GameState, achivement_flag) + sizeof(double) * static_cast<std::size_t>(i), true);
  for (int i = 1; i <= 4; ++i)
    add("virus_up_" + std::to_string(i),
        offsetof(GameState, virus_up) + sizeof(double) * static_cast<std::size_t>(i), true);
  VIRUS_FIELD(fake_colour, true);
  VIRUS_FIELD(speak, true);
  VIRUS_FIELD(back, true);
  VIRUS_FIELD(show_kill, true);
  VIRUS_FIELD(show_fps, true);
  VIRUS_FIELD(sound, true);
  VIRUS_FIELD(lang, true);
  VIRUS_FIELD(show_hp, true);
  VIRUS_FIELD(effects, false);
  VIRUS_FIELD(county, false);
  VIRUS_FIELD(country_climate, false);
  VIRUS_FIELD(dev, false);
  VIRUS_FIELD(land, false);
  VIRUS_FIELD(toxic, false);
  VIRUS_FIELD(antidote, false);
  VIRUS_FIELD(time, false);
  VIRUS_FIELD(time_2, false);
  VIRUS_FIELD(type, false);
  VIRUS_FIELD(info, false);
#undef VIRUS_FIELD
  return f;
}

}  // namespace

const std::vector<FieldInfo>& game_state_fields() {
  static const std::vector<FieldInfo> fields = build_fields();
  return fields;
}

const FieldInfo* find_field(std::string_view name) {
  for (const auto& f : game_state_fields())
    if (f.name == name) return &f;
  return nullptr;
}

double& field(GameState& s, const FieldInfo& f) {
  return *reinterpret_cast<double*>(reinterpret_cast<char*>(&s) + f.offset);
}

double field(const GameState& s, const FieldInfo& f) {
  return *reinterpret_cast<const double*>(reinterpret_cast<const char*>(&s) + f.offset);
}

double* field_ptr(GameState& s, std::string_view name) {
  const FieldInfo* f = find_field(name);
  return f ? &field(s, *f) : nullptr;
}

}  // namespace virus
