#include "core/save_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/game.h"
#include "platform/ini_file.h"

namespace virus {

namespace {

// The saved rows of the field table, in the order of their save column.
std::vector<SaveKey> build_record() {
  std::vector<SaveKey> r;
  for (const FieldInfo& f : game_state_fields())
    if (f.saved) r.push_back({std::string(f.save_section), "global." + f.name, &f});
  std::sort(r.begin(), r.end(), [](const SaveKey& a, const SaveKey& b) {
    return a.field->save_order < b.field->save_order;
  });
  return r;
}

}  // namespace

const std::vector<SaveKey>& save_record() {
  static const std::vector<SaveKey> record = build_record();
  return record;
}

std::string format_save_number(double value) {
  char buf[40];
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", value);
  else
    std::snprintf(buf, sizeof buf, "%.17g", value);
  return buf;
}

double parse_save_number(const std::string& text) {
  size_t b = 0, e = text.size();
  auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  if (e - b >= 2 && (text[b] == '"' || text[b] == '\'') && text[e - 1] == text[b]) {
    ++b;
    --e;
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
  }
  if (b == e) return 0;
  const std::string s = text.substr(b, e - b);
  // Only decimal forms count as numbers here: no hex, no inf or nan.
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '+' || ch == 'e' ||
          ch == 'E'))
      return 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return 0;
  return v;
}

void save_game(Game& game) {
  IniFile ini;
  ini.load(game.save_path());  // keeps sections and keys the record does not name
  for (const auto& k : save_record())
    ini.set(k.section, k.key, format_save_number(field(game.state, *k.field)));
  ini.save_atomic(game.save_path());
  game.world.events().record("save");
}

void load_game(Game& game) {
  IniFile ini;
  ini.load(game.save_path());
  for (const auto& k : save_record()) {
    const auto value = ini.get(k.section, k.key);
    field(game.state, *k.field) = value ? parse_save_number(*value) : 0;
  }
}

}  // namespace virus
