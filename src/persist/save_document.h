#pragma once
// The save record in an INI document, and a damaged save read with the help of the previous
// good one. Nothing here touches a disk.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/save_record.h"
#include "persist/ini_file.h"

namespace virus {

// The record written into its sections and keys, keeping every other section and key.
void apply_snapshot(IniFile& ini, const SaveSnapshot& snapshot);
// The record read back, a missing key as 0; how many of the record's keys the document held.
std::size_t read_record(const IniFile& ini, GameState& s);

struct RepairedRead {
  std::size_t found = 0;  // record keys the save held, readable or not
  std::vector<std::string>
      restored;                   // fields the save lacked or could not give, taken from the copy
  std::vector<std::string> lost;  // fields the save held unreadable and the copy lacked
};

// Every field the save holds as a number loads as written (a hand edit stands); one that is
// missing or no number comes from `backup` (the previous good save) when that has it as a
// number; else a missing key is 0 as ever and an unreadable one too.
RepairedRead read_record_repaired(const IniFile& save, const IniFile* backup, GameState& s);

// The document a save file's text holds, without its end line. With `cut_last_line` (there is
// a good copy to go back to) a file that is cut short drops the line it ends inside of, which
// may read as another number ("global.kill=12" of 12345).
IniFile save_document(std::string_view text, bool cut_last_line);

// "lvl, kill, honor and 3 more": the names of fields for a message.
std::string field_list(const std::vector<std::string>& names, std::size_t shown = 6);

}  // namespace virus
