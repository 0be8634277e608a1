// The save reader on any bytes. Two properties:
// - whatever a file holds, reading it, saving and reading again gives the same values, and the
//   game never writes a line that it would take as damaged;
// - a file the game wrote, with one line put in or replaced by any bytes, loses at most the one
//   key that shared a section with that line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/save_record.h"
#include "persist/ini_file.h"
#include "persist/save_store.h"
#include "require.h"

namespace {

using namespace virus;

using fuzz::require;

bool same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void round_trip(const std::string& input) {
  IniFile ini;
  ini.load_text(input);
  GameState first;
  read_record(ini, first);
  apply_snapshot(ini, take_snapshot(first));
  const std::string written = ini.text();

  IniFile again;
  again.load_text(written);
  require(again.damaged_lines() == 0, "the game wrote a damaged line");
  GameState second;
  require(read_record(again, second) == save_record().size(), "a saved key was not read back");
  for (const auto& k : save_record())
    require(same(field(first, *k.field), field(second, *k.field)), "a value changed on saving");
}

// A state with a different value in every saved field.
GameState distinct_state() {
  GameState s;
  double v = 1;
  for (const auto& k : save_record()) field(s, *k.field) = v++ * 3;
  return s;
}

void one_damaged_line(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  static const GameState saved = distinct_state();
  static const std::string text = [] {
    IniFile ini;
    apply_snapshot(ini, take_snapshot(saved));
    return ini.text();
  }();
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
      out.push_back(text.substr(at, nl - at));
    return out;
  }();

  const bool replace = data[0] & 1;
  std::string line;
  for (std::size_t i = 2; i < size; ++i)
    if (data[i] != '\n' && data[i] != '\r') line += static_cast<char>(data[i]);

  // Candidate lines: key lines to replace, or section headers to put the line in front of.
  std::vector<std::size_t> spots;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty() && (lines[i][0] == '[') != replace) spots.push_back(i);
  const std::size_t spot = spots[data[1] % spots.size()];

  // The one key that may go: the replaced one, or the one in the section the line joins.
  std::string exposed;
  for (std::size_t i = spot + (replace ? 1 : 0); i-- > 0;)
    if (!lines[i].empty() && lines[i][0] != '[') {
      exposed = lines[i].substr(0, lines[i].find('='));
      break;
    }
  if (replace) exposed = lines[spot].substr(0, lines[spot].find('='));

  std::string damaged;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == spot) {
      damaged += line + "\n";
      if (replace) continue;
    }
    damaged += lines[i] + "\n";
  }
  IniFile ini;
  ini.load_text(damaged);
  GameState got;
  read_record(ini, got);
  for (const auto& k : save_record())
    if (k.key != exposed)
      require(same(field(got, *k.field), field(saved, *k.field)), "a key beside the line was lost");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  round_trip(std::string(reinterpret_cast<const char*>(data), size));
  one_damaged_line(data, size);
  return 0;
}
