#pragma once
// The rules' side of the save: the record is taken every 150 frames, by each reset entity and
// before the game ends, and handed to the game's save port; the results come back later.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/save_port.h"

namespace virus {

class Game;

// Writes the record into the data folder's save.ini, keeping every section and key that the
// record does not name. A failure is recorded as a failed save and told to the player.
void save_game(Game& game);
// Reads the record at start (see SaveStore::load).
void load_game(Game& game);
// Before the game ends: saves what changed since the last save and waits for the writer.
void save_before_exit(Game& game);
// Once a frame: records finished saves and tells the player what went wrong.
void report_saves(Game& game);

// The text of a notice in the player's language (1 English, 2 Russian; others English).
std::string save_notice_text(SaveNotice n, const std::string& detail, double lang);

}  // namespace virus
