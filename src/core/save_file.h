#pragma once
// The save record: 82 fields of the state in "save.ini", one key per section.
#include <string>
#include <vector>

#include "core/game_state.h"

namespace virus {

class Game;

struct SaveKey {
  std::string section;
  std::string key;
  const FieldInfo* field = nullptr;
};

// The record in the order in which it is written and read.
const std::vector<SaveKey>& save_record();

// Writes the record into the data folder's save.ini, keeping every section and key that the
// record does not name. A failed write is not reported; the next save tries again.
void save_game(Game& game);
// Reads the record; a missing section or key, or a value that is not a number, reads as 0.
void load_game(Game& game);

// A stored value as a number: plain, quoted, with blanks; anything else is 0.
double parse_save_number(const std::string& text);
std::string format_save_number(double value);

}  // namespace virus
