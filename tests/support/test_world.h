#pragma once
// A whole game on the headless backend in a temporary data folder, for tests.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "persist/save_store.h"
#include "sim/session.h"

namespace virus::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class TestGame {
 public:
  // `start` false leaves the world unbuilt, so a test can write a save file first.
  explicit TestGame(std::uint64_t seed = 1, bool start = true);
  void start();

  World& world() { return session.world(); }
  Game& game() { return session.game(); }
  GameState& s() { return session.state(); }
  const std::filesystem::path& data_dir() const { return dir.path(); }

  void frames(int n);
  // Holds the button over an entity (its centre).
  void hold_on(const Entity& e);
  void release() { world().input().held = false; }
  // Opens a screen between frames.
  void enter(Room room) { world().enter_room(room); }
  int count(std::string_view kind);
  Entity* nth(std::string_view kind, size_t i = 0);
  // Events of a type (and name, when given) over the run, folded counts included.
  std::uint64_t events(std::string_view type, std::string_view name = {});

  // Before start: saves go through a background writer, as in the window.
  void use_background_saves();

  TempDir dir;
  std::unique_ptr<SaveStore> store;
  Session session;
  HeadlessBackend backend;
  std::uint64_t seed;
};

// The sizes table, pointed at the source tree's art, as a program that draws has it.
ImageCatalog art_catalog();

// Whole-file helpers for fixtures.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& text);

// The screens a state dump's events passed through, in order.
std::vector<std::string> rooms_visited(const nlohmann::json& dump);

// Runs the built program with arguments; returns its exit status and what it printed.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};
RunResult run_program(const std::string& args);

}  // namespace virus::test
