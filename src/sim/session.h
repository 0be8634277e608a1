#pragma once
// One run of the game: its event log, images, world and state, put together on a backend. It
// touches no file: the host hands it a save port (a store on disk, the browser's storage) or
// lets it keep the save in memory.
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/game.h"
#include "engine/events.h"
#include "engine/images.h"
#include "engine/world.h"

namespace virus {

// Registers every kind, layout and controller hook of the game. The table of kinds is the
// process's own: hold kind_table_lock() around it where sessions may be prepared on several
// threads at once (the score server's verifiers do); Session::prepare does.
void install_game(Game& game);
std::unique_lock<std::mutex> kind_table_lock();

class Session {
 public:
  Session();
  EventLog& events() { return events_; }
  ImageCatalog& images() { return images_; }
  // Before prepare: where saves go (nullptr, the default: memory).
  void set_saves(SavePort* saves) { saves_ = saves; }
  // Builds the world, creates the controller (whose start-up draws from the seed and loads the
  // save) and opens the first screen.
  void start(Backend backend, std::uint64_t seed);
  // The first half of start: the world with its screens and kinds, before anything runs, so a
  // scenario can be checked against them. start calls it when it has not run.
  void prepare(Backend backend, std::uint64_t seed);
  bool started() const { return world_ != nullptr; }
  World& world() { return *world_; }
  Game& game() { return *game_; }
  GameState& state() { return game_->state; }

 private:
  SavePort* saves_ = nullptr;
  EventLog events_;
  ImageCatalog images_;
  std::unique_ptr<World> world_;
  std::unique_ptr<Game> game_;
};

}  // namespace virus
