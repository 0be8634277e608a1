#pragma once
// One run of the game: its event log, images, world and state, put together on a backend.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/game.h"
#include "platform/events.h"
#include "platform/images.h"
#include "platform/world.h"

namespace virus {

// Registers every kind, layout and controller hook of the game.
void install_game(Game& game);

// The platform's per-user data folder: $XDG_DATA_HOME/virus, else ~/.local/share/virus.
std::filesystem::path default_data_dir();

class Session {
 public:
  Session(std::filesystem::path data_dir, std::filesystem::path asset_dir = default_asset_dir());
  EventLog& events() { return events_; }
  ImageCatalog& images() { return images_; }
  // Builds the world, creates the controller (whose start-up draws from the seed and loads the
  // save) and opens the first screen.
  void start(Backend backend, std::uint64_t seed);
  // The first half of start: the world with its screens and kinds, before anything runs, so a
  // scenario can be checked against them. start calls it when it has not run.
  void prepare(Backend backend, std::uint64_t seed);
  // Before start: write saves on a background writer rather than on the frame.
  void set_background_saves(bool on) { background_saves_ = on; }
  bool started() const { return world_ != nullptr; }
  World& world() { return *world_; }
  Game& game() { return *game_; }
  GameState& state() { return game_->state; }

 private:
  std::filesystem::path data_dir_;
  bool background_saves_ = false;
  EventLog events_;
  ImageCatalog images_;
  std::unique_ptr<World> world_;
  std::unique_ptr<Game> game_;
};

}  // namespace virus
