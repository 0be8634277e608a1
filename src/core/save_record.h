#pragma once
// The save record's keys and their text form: which section and key hold each saved field, and
// how a document of sections and keys turns into state and back. Nothing here touches a disk.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/game_state.h"

namespace virus {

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
// Sets every saved field from a snapshot in record order.
void apply_record(const SaveSnapshot& snapshot, GameState& s);

// Sets every saved field from whatever holds the record's keys; a missing key reads as 0.
// Returns how many of the record's keys were found.
using RecordLookup = std::function<std::optional<std::string>(const SaveKey&)>;
std::size_t read_record(const RecordLookup& lookup, GameState& s);

// The record as text, one `section.key=value` line a key, and back (a line it does not know is
// skipped, a key it lacks reads as 0): how a recording carries its starting save.
std::string record_text(const SaveSnapshot& snapshot);
std::optional<SaveSnapshot> parse_record_text(const std::string& text);

// A stored value as a number: plain, quoted, with blanks; anything else is 0.
double parse_save_number(const std::string& text);
// The same, nullopt where the text is no number (empty, hex, nan, out of range, trailing junk).
std::optional<double> read_save_number(const std::string& text);
std::string format_save_number(double value);

}  // namespace virus
