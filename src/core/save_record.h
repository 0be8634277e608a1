#pragma once
// The save record's keys and their text form: which section and key hold each saved field, and
// how a document of sections and keys turns into state and back. Nothing here touches a disk.
#include <cstddef>
#include <string>
#include <vector>

#include "core/game_state.h"

namespace virus {

class IniFile;

struct SaveKey {
  std::string section;
  std::string key;
  const FieldInfo* field = nullptr;
};

// The record in the order in which it is written and read.
const std::vector<SaveKey>& save_record();

// The record's values as they will stand in the file, in record order: taken on the frame, so
// the state may change while the file is written.
using SaveSnapshot = std::vector<std::string>;
SaveSnapshot take_snapshot(const GameState& s);
void apply_snapshot(IniFile& ini, const SaveSnapshot& snapshot);

// Sets every saved field from the document; a missing key reads as 0. Returns how many of the
// record's keys the document holds.
std::size_t read_record(const IniFile& ini, GameState& s);

// A stored value as a number: plain, quoted, with blanks; anything else is 0.
double parse_save_number(const std::string& text);
std::string format_save_number(double value);

}  // namespace virus
