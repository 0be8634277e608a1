/*
 * Plays a session through the SDL backend without a visible window, so tests can send real SDL
 * events and see what the game makes of them. Button events wait in SDL's queue until the next
 * frame polls them into the world's input. The recording backend wraps the SDL one, and an
 * optional recorder sees the input before each frame and the state after it.
 */
#pragma once
// The whole game in an offscreen SDL window, its frames run as the desktop loop runs them.
#include <cstdlib>
#include <memory>
#include <string>

#include "backends/sdl/sdl_backend.h"
#include "persist/save_store.h"
#include "presentation/art.h"
#include "replay/recording.h"
#include "services/recording_backend.h"
#include "sim/session.h"
#include "support/test_world.h"

namespace virus::test {

// Pushes a left-button event at (x, y) in the window's logical pixels.
inline void push_button(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event ev{};
  ev.type = type;
  ev.button.button = SDL_BUTTON_LEFT;
  ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  ev.button.which = which;
  ev.button.x = x;
  ev.button.y = y;
  SDL_PushEvent(&ev);
}

class WindowGame {
 public:
  explicit WindowGame(std::uint64_t seed)
      : store(std::make_unique<SaveStore>(dir.path() / "save.ini", false)), seed_(seed) {
    session.set_saves(store.get());
    session.images().set_dir(default_asset_dir() / "images");
    // SDL reads both driver names when its subsystems start, so they are set before the backend is
    // made and opened; the last argument replaces any value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlOptions o;
    o.data_dir = dir.path();
    sdl = std::make_unique<SdlBackend>(session.images(), o);
    rec = std::make_unique<RecordingBackend>(session.events(), sdl->backend(), sdl.get());
    std::string error;
    opened = sdl->open(error);
    if (opened) session.start(rec->backend(), seed);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      // The order matters: poll fills the input, the recorder notes it before the frame can use
      // it, and the hash is of the state that frame left.
      sdl->poll(&world().input());
      if (recorder) recorder->before_frame(world().input(), false);
      world().run_frame();
      if (recorder) recorder->after_frame(world().frame(), [&] { return state_hash(session); });
    }
  }
  World& world() { return session.world(); }
  double& state(std::string_view name) { return *field_ptr(session.state(), name); }
  Entity* nth(std::string_view kind, size_t i = 0) {
    return world().nth(KindRegistry::instance().find(kind), i);
  }
  // Frames run before this call are not recorded.
  void record() { recorder = std::make_unique<InputRecorder>(seed_, false); }

  // Members are destroyed in reverse order, so the folder outlasts the store and backends that use
  // it.
  TempDir dir;
  std::unique_ptr<SaveStore> store;
  Session session;
  std::unique_ptr<SdlBackend> sdl;
  std::unique_ptr<RecordingBackend> rec;
  std::unique_ptr<InputRecorder> recorder;
  bool opened = false;

 private:
  std::uint64_t seed_;
};

}  // namespace virus::test
