/*
 * Builds and drives a whole game for tests, and runs the built program as a child process. A
 * TestGame keeps its save file in its own temporary folder and hands its store to the session as
 * it starts. Tests then move it on frame by frame through the world's input and read back entities
 * and logged events. The file helpers serve fixtures and also collect what a child process
 * printed.
 */
#include "support/test_world.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "presentation/art.h"
#include "sim/rules_data.h"

namespace virus::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "virus-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so tmpl names the real folder once it
  // returns.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal here instead of throwing out of a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ImageCatalog art_catalog() {
  ImageCatalog catalog(art_sizes());
  catalog.set_dir(default_asset_dir() / "images");
  return catalog;
}

TestGame::TestGame(std::uint64_t s, bool do_start)
    : store(std::make_unique<SaveStore>(dir.path() / "save.ini", false)),
      backend(session.events()),
      seed(s) {
  if (do_start) start();
}

void TestGame::use_background_saves() {
  // start() gives the session a raw pointer to the store, so replacing the store later would leave
  // that pointer dangling.
  store = std::make_unique<SaveStore>(dir.path() / "save.ini", true);
}

void TestGame::start() {
  session.set_saves(store.get());
  session.start(backend.backend(), seed);
}

void TestGame::frames(int n) {
  for (int i = 0; i < n; ++i) world().run_frame();
}

void TestGame::hold_on(const Entity& e) {
  world().input().x = e.x;
  world().input().y = e.y;
  world().input().held = true;
}

int TestGame::count(std::string_view kind) {
  return world().count(KindRegistry::instance().find(kind));
}

Entity* TestGame::nth(std::string_view kind, size_t i) {
  return world().nth(KindRegistry::instance().find(kind), i);
}

std::uint64_t TestGame::events(std::string_view type, std::string_view name) {
  std::uint64_t n = 0;
  for (const auto& e : session.events().events())
    if (e.type == type && (name.empty() || e.name == name)) n += e.count;
  return n;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

std::vector<std::string> rooms_visited(const nlohmann::json& dump) {
  std::vector<std::string> out;
  for (const auto& e : dump["events"])
    if (e["type"] == "room") out.push_back(e["name"]);
  return out;
}

RunResult run_program(const std::string& args) {
  TempDir out_dir;
  const auto out = out_dir.path() / "out";
  const auto err = out_dir.path() / "err";
  const std::string cmd =
      std::string(VIRUS_BINARY) + " " + args + " >" + out.string() + " 2>" + err.string();
  RunResult r;
  const int raw = std::system(cmd.c_str());
  // Only a normal exit has a code to unpack; anything else, such as a shell ended by a signal,
  // becomes -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

}  // namespace virus::test
