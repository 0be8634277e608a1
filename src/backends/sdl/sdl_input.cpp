/*
 * Turns SDL's events into the game's input for one frame. Polling first rereads the devices if a
 * dialog asked for it, then drains the queue, offering an event to the window handler before the
 * key or pointer handler. Mouse and finger presses feed one button latch, which is read once at
 * the end to set whether the button is held.
 */
#include "backends/sdl/sdl_input.h"

#include <cmath>

#include "backends/sdl/draw/sdl_renderer.h"

namespace virus {

bool SdlInput::window_event(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_QUIT:
      closed_ = true;
      return true;
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          renderer_.resized();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          renderer_.invalidate();
          break;
        case SDL_WINDOWEVENT_CLOSE:
          // Nothing here clears closed_ again, so every later poll also reports the window as
          // closed.
          closed_ = true;
          return true;
        default:
          break;
      }
      return false;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      renderer_.invalidate();
      return false;
    default:
      return false;
  }
}

void SdlInput::resync_from_devices(Input& input) {
  int mx = 0, my = 0;
  const bool held = (SDL_GetMouseState(&mx, &my) & SDL_BUTTON_LMASK) != 0;
  button_.reset(held);
  // A finger lifted during a dialog sent its release there. Were the flag left set, pointer_event
  // would take every new touch for a second finger.
  finger_down_ = false;
  // SDL gives the mouse state in window coordinates, unlike the converted mouse events, so it has
  // to be mapped here.
  const SDL_FPoint at = renderer_.window_to_logical(mx, my);
  // Whole pixels, as the mouse events give them.
  input.x = std::floor(at.x);
  input.y = std::floor(at.y);
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  input.set_key(Key::one, keys[SDL_SCANCODE_1] || keys[SDL_SCANCODE_KP_1]);
  input.set_key(Key::up, keys[SDL_SCANCODE_UP]);
  input.set_key(Key::down, keys[SDL_SCANCODE_DOWN]);
}

// Mouse events come in logical pixels (the renderer converts them); a touch both moves the one
// pointer through SDL's touch-made mouse events and sends finger events, whose coordinates are
// shares of the logical screen. Either way the latch sees each press, however short.
void SdlInput::pointer_event(const SDL_Event& ev, Input& input) {
  switch (ev.type) {
    case SDL_MOUSEMOTION:
      input.x = ev.motion.x;
      input.y = ev.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (ev.button.button != SDL_BUTTON_LEFT) break;
      input.x = ev.button.x;
      input.y = ev.button.y;
      if (ev.type == SDL_MOUSEBUTTONDOWN)
        button_.down();
      else
        button_.up();
      break;
    case SDL_FINGERDOWN:
      if (finger_down_) break;  // a second finger does not move the pointer
      finger_down_ = true;
      finger_ = ev.tfinger.fingerId;
      input.x = std::floor(double(ev.tfinger.x) * kScreenWidth);
      input.y = std::floor(double(ev.tfinger.y) * kScreenHeight);
      button_.down();
      break;
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      // Only the finger that went down first may move or release the pointer.
      if (!finger_down_ || ev.tfinger.fingerId != finger_) break;
      input.x = std::floor(double(ev.tfinger.x) * kScreenWidth);
      input.y = std::floor(double(ev.tfinger.y) * kScreenHeight);
      if (ev.type == SDL_FINGERUP) {
        finger_down_ = false;
        button_.up();
      }
      break;
    default:
      break;
  }
}

void SdlInput::key_event(const SDL_KeyboardEvent& ev, Input& input) {
  // Held keys send repeated key-downs, which change nothing in a pressed-or-not state.
  if (ev.repeat) return;
  const bool down = ev.type == SDL_KEYDOWN;
  switch (ev.keysym.sym) {
    case SDLK_1:
    case SDLK_KP_1:
      input.set_key(Key::one, down);
      break;
    case SDLK_UP:
      input.set_key(Key::up, down);
      break;
    case SDLK_DOWN:
      input.set_key(Key::down, down);
      break;
    default:
      break;
  }
}

bool SdlInput::poll(Input* input) {
  // Without an input the request stays pending for the next poll that has one. It runs before the
  // queue is read, so newer events still apply on top.
  if (resync_ && input) {
    resync_ = false;
    resync_from_devices(*input);
  }
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    // Without an input, key and pointer events are still taken off the queue but dropped.
    if (window_event(ev) || !input) continue;
    if (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP)
      key_event(ev.key, *input);
    else
      pointer_event(ev, *input);
  }
  // Read after the whole queue, so a press and release within one poll reach the latch before the
  // frame's state is taken.
  if (input) input->held = button_.next_frame();
  return !closed_;
}

}  // namespace virus
