/*
 * Builds a session's world and game, then installs the game's modules into them. The order in
 * prepare matters: the game is constructed from the world, the save store takes its path from the
 * game, and the modules are installed last. start then creates the controller before it enters the
 * menu room.
 */
#include "app/session.h"

#include <cstdlib>

#include "core/controller.h"
#include "core/save_file.h"
#include "online/online.h"
#include "outbreak/outbreak.h"
#include "progression/progression.h"
#include "screens/layouts.h"
#include "screens/screens.h"

namespace virus {

void install_game(Game& game) {
  register_core_kinds();
  install_outbreak(game);
  install_progression(game);
  install_screens(game);
  install_online(game);
  install_layouts(game);
}

std::filesystem::path default_data_dir() {
  // A variable that is set but empty counts as unset, since it would give a relative path.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "virus";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "virus";
  return std::filesystem::current_path() / "virus-data";
}

Session::Session(std::filesystem::path data_dir, std::filesystem::path asset_dir)
    : data_dir_(std::move(data_dir)), images_(asset_dir / "images") {}

void Session::prepare(Backend backend, std::uint64_t seed) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir_, ec);
  world_ = std::make_unique<World>(backend, images_, events_, seed);
  game_ = std::make_unique<Game>(*world_, data_dir_);
  game_->saves = std::make_shared<SaveStore>(game_->save_path(), background_saves_);
  install_game(*game_);
}

void Session::start(Backend backend, std::uint64_t seed) {
  // After an earlier prepare the world is kept, and the backend and seed passed here are ignored.
  if (!game_) prepare(backend, seed);
  world_->create(kind_of<Controller>(), 0, 0);
  world_->enter_room(room_menu);
}

}  // namespace virus
