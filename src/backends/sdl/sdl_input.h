#pragma once
// The window's events between frames: the pointer, the left button (or the first finger) and
// the game's keys, plus closing, resizing and exposing the window.
#include <SDL.h>

#include "engine/tap_latch.h"
#include "engine/world.h"

namespace virus {

class SdlRenderer;

class SdlInput {
 public:
  explicit SdlInput(SdlRenderer& renderer) : renderer_(renderer) {}

  // Handles every pending event and, when `input` is given, moves the pointer, the button and
  // the keys into it for the frame about to run. False once the window was closed.
  bool poll(Input* input);
  // A window event seen by anyone (a modal dialog's loop too); true when it closes the window.
  bool window_event(const SDL_Event& ev);
  bool closed() const { return closed_; }
  // A finger drives the pointer now.
  bool finger_down() const { return finger_down_; }
  // A modal dialog took the events of the button and keys: read them from the devices before
  // the next frame.
  void resync() { resync_ = true; }

 private:
  void resync_from_devices(Input& input);
  void pointer_event(const SDL_Event& ev, Input& input);
  void key_event(const SDL_KeyboardEvent& ev, Input& input);

  SdlRenderer& renderer_;
  TapLatch button_;
  SDL_FingerID finger_ = 0;  // the finger that drives the pointer while one is down
  bool finger_down_ = false;
  bool closed_ = false;
  bool resync_ = false;
};

}  // namespace virus
