// The save reader on any bytes. Three properties:
// - whatever a file holds, reading it, saving and reading again gives the same values, and the
//   game never writes a line that it would take as damaged;
// - a file the game wrote, with one line put in or replaced by any bytes, loses at most the one
//   key that shared a section with that line;
// - a save and its backup, each with one line replaced by any bytes and the save perhaps cut
//   short anywhere: no field that was readable in either copy is lost (the save's value first).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/save_record.h"
#include "persist/ini_file.h"
#include "persist/save_document.h"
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

// The file the game writes for `s`, as lines without their breaks.
std::vector<std::string> game_lines(const GameState& s) {
  IniFile ini;
  apply_snapshot(ini, take_snapshot(s));
  const std::string text = with_end_line(ini.text());
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    out.push_back(text.substr(at, nl - at));
  return out;
}

struct Damaged {
  std::string text;
  std::vector<bool> intact;  // by record key: its line is in the text whole
  std::string junk;
};

// `lines` with the key line chosen by `pick` replaced by `junk` (when `replace`), then cut at
// `cut` bytes (when below the length).
Damaged damage(const std::vector<std::string>& lines, bool replace, std::size_t pick,
               const std::string& junk, std::size_t cut) {
  std::vector<std::size_t> keys;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("global.", 0) == 0) keys.push_back(i);
  const std::size_t spot = keys[pick % keys.size()];
  Damaged d;
  std::vector<std::size_t> ends(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    d.text += (replace && i == spot ? junk : lines[i]) + "\n";
    ends[i] = d.text.size();
  }
  if (cut < d.text.size()) d.text.resize(cut);
  d.junk = replace ? junk : std::string();
  for (std::size_t k = 0; k < keys.size(); ++k)
    d.intact.push_back(!(replace && keys[k] == spot) && ends[keys[k]] <= d.text.size());
  return d;
}

void two_copies(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  static const GameState saved = distinct_state();
  static const GameState before = [] {
    GameState s = distinct_state();
    for (const auto& k : save_record()) field(s, *k.field) += 1000;
    return s;
  }();
  static const std::vector<std::string> save_lines = game_lines(saved);
  static const std::vector<std::string> backup_lines = game_lines(before);
  std::string junk;
  for (std::size_t i = 4; i < size; ++i)
    if (data[i] != '\n' && data[i] != '\r') junk += static_cast<char>(data[i]);
  const std::size_t length = [] {
    std::size_t n = 0;
    for (const auto& l : save_lines) n += l.size() + 1;
    return n;
  }();
  // Bit 2: the save is cut short at a point that data[3] chooses.
  const std::size_t cut = (data[0] & 4) ? length * data[3] / 256 : length;
  const Damaged save = damage(save_lines, data[0] & 1, data[1], junk, cut);
  const Damaged backup = damage(backup_lines, data[0] & 2, data[2], junk, backup_lines.size() * 99);

  const IniFile backup_doc = save_document(backup.text, false);
  GameState probe;
  const bool have_backup = read_record(backup_doc, probe) > 0;
  const IniFile save_doc = save_document(save.text, have_backup);
  GameState got;
  read_record_repaired(save_doc, have_backup ? &backup_doc : nullptr, got);
  const auto& record = save_record();
  for (std::size_t k = 0; k < record.size(); ++k) {
    const double value = field(got, *record[k].field);
    // The junk may itself be a readable line for this key: then it is what was written.
    const bool junk_names_it = junk.find(record[k].key) != std::string::npos;
    if (save.intact[k])
      require(same(value, field(saved, *record[k].field)), "a field the save held was lost");
    else if (backup.intact[k] && !junk_names_it)
      require(same(value, field(before, *record[k].field)), "a field the backup held was lost");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  round_trip(std::string(reinterpret_cast<const char*>(data), size));
  one_damaged_line(data, size);
  two_copies(data, size);
  return 0;
}
