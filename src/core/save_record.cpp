#include "core/save_record.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/ini_file.h"

namespace virus {

namespace {

std::vector<SaveKey> build_record() {
  std::vector<SaveKey> r;
  auto add = [&r](std::string section, const std::string& field) {
    r.push_back({std::move(section), "global." + field, find_field(field)});
  };
  const char* first[] = {"lvl",    "name",   "c",          "free", "acid",    "infections",
                         "spread", "resist", "difficulty", "kill", "climate", "win"};
  int n = 0;
  for (const char* f : first) add("save" + std::to_string(n++), f);
  for (int i = 1; i <= 10; ++i)
    add("save" + std::to_string(n++), "county_" + std::to_string(i) + "_pop");
  for (int i = 11; i <= 15; ++i)
    add("state" + std::to_string(i - 10), "county_" + std::to_string(i) + "_pop");
  add("save" + std::to_string(n++), "nation");
  add("save" + std::to_string(n++), "honor");
  add("ach0", "achivement");
  for (int i = 1; i <= 40; ++i) add("ach" + std::to_string(i), "achivement_" + std::to_string(i));
  const char* codes[] = {"fake_colour", "speak",      "back",       "show_kill",
                         "show_fps",    "sound",      "lang",       "virus_up_1",
                         "virus_up_2",  "virus_up_3", "virus_up_4", "show_hp"};
  int k = 1;
  for (const char* f : codes) add("code" + std::to_string(k++), f);
  return r;
}

}  // namespace

const std::vector<SaveKey>& save_record() {
  static const std::vector<SaveKey> record = build_record();
  return record;
}

SaveSnapshot take_snapshot(const GameState& s) {
  SaveSnapshot out;
  out.reserve(save_record().size());
  for (const auto& k : save_record()) out.push_back(format_save_number(field(s, *k.field)));
  return out;
}

void apply_snapshot(IniFile& ini, const SaveSnapshot& snapshot) {
  const auto& record = save_record();
  for (std::size_t i = 0; i < record.size() && i < snapshot.size(); ++i)
    ini.set(record[i].section, record[i].key, snapshot[i]);
}

std::size_t read_record(const IniFile& ini, GameState& s) {
  std::size_t found = 0;
  for (const auto& k : save_record()) {
    const auto value = ini.get(k.section, k.key);
    if (value) ++found;
    field(s, *k.field) = value ? parse_save_number(*value) : 0;
  }
  return found;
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

}  // namespace virus
