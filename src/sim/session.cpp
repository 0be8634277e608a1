/*
 * Builds a session in two steps: prepare makes the world and installs the game, start sets it
 * running.
 */
#include "sim/session.h"

#include "core/controller.h"
#include "online/online.h"
#include "outbreak/outbreak.h"
#include "progression/progression.h"
#include "screens/layouts.h"
#include "screens/screens.h"
#include "sim/rules_data.h"

namespace virus {

void install_game(Game& game) {
  register_core_kinds();
  install_outbreak(game);
  install_progression(game);
  install_screens(game);
  install_online(game);
  install_layouts(game);
}

std::unique_lock<std::mutex> kind_table_lock() {
  // One mutex for the whole process, held for as long as the caller keeps the returned lock.
  static std::mutex mutex;
  return std::unique_lock<std::mutex>(mutex);
}

Session::Session() : images_(art_sizes()) {}

void Session::prepare(Backend backend, std::uint64_t seed) {
  world_ = std::make_unique<World>(backend, images_, events_, seed);
  game_ = std::make_unique<Game>(*world_);
  // With no port set, the game keeps the one it was made with.
  if (saves_) game_->saves = saves_;
  const auto lock = kind_table_lock();
  install_game(*game_);
}

void Session::start(Backend backend, std::uint64_t seed) {
  if (!game_) prepare(backend, seed);
  // The controller is created before the first room is entered, so its start-up comes first.
  world_->create(kind_of<Controller>(), 0, 0);
  world_->enter_room(room_menu);
}

}  // namespace virus
