#pragma once
// What the desktop game's modal dialogs are made of: panels, buttons and wrapped text drawn in
// the game's own style over the frozen last frame, and the modal loop that runs while one is
// open (no frame runs meanwhile).
#include <SDL.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/recording.h"

namespace virus {

class SdlRenderer;
class SdlInput;
class FramePacer;

namespace dialog_style {
constexpr SDL_Color kInk{34, 51, 40, 255};
constexpr SDL_Color kSoftInk{86, 104, 92, 255};
constexpr SDL_Color kWhite{255, 255, 255, 255};
constexpr SDL_Color kPanel{250, 255, 251, 255};
constexpr SDL_Color kPanelEdge{46, 125, 91, 255};
constexpr int kBody = 20;
constexpr int kButton = 21;
}  // namespace dialog_style

struct DialogButton {
  SDL_FRect rect;
  std::string label;
  int id;
  bool primary;
};

inline bool inside(const SDL_FRect& r, float x, float y) {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

// Press-and-release on the same button activates it, so the release of the press that opened
// the dialog, or a press that slides off, does nothing.
struct ButtonPress {
  int down = -1;
  int hot = -1;
  // The id of the button activated by this event, or -1.
  int handle(const SDL_Event& ev, const std::vector<DialogButton>& buttons);
};

struct DialogOptions {
  // A scenario drives the run: dialogs take their answers from the queue (none queued:
  // cancel), are drawn once and do not wait.
  bool scripted = false;
  // Where each dialog shown in a scripted run is also written as PNG (empty: nowhere).
  std::filesystem::path shots;
};

class DialogKit {
 public:
  DialogKit(SdlRenderer& renderer, SdlInput& input, FramePacer& pacer, DialogOptions options)
      : renderer_(renderer), input_(input), pacer_(pacer), options_(std::move(options)) {}

  bool scripted() const { return options_.scripted; }
  SdlRenderer& renderer() { return renderer_; }

  // Drawing in logical coordinates.
  void fill_rounded(SDL_FRect r, float radius, SDL_Color c);
  void panel(SDL_FRect r);
  void button(const DialogButton& b, bool hot);
  void label(std::string_view text, int size, SDL_Color c, float x, float y, bool bold = false,
             float centre_width = -1);
  float line_skip(int size, bool bold = false);
  float width(std::string_view text, int size, bool bold = false);
  // Greedy word wrap of each line of `text` to `width`.
  std::vector<std::string> wrap(std::string_view text, int size, float width);

  // Runs a modal loop: `draw` paints the dialog over the frozen frame, `handle` takes each
  // event and returns true when the dialog is done. False when the window was closed.
  bool modal(const std::function<void()>& draw,
             const std::function<bool(const SDL_Event&)>& handle);
  // In a scripted run: shows the dialog once (and writes it out where asked).
  void show_scripted(const char* kind, const std::function<void()>& draw);

  // The scenario's queued answers.
  void queue(DialogAnswer answer) { answers_.push_back(answer); }
  std::optional<DialogAnswer> take_answer();

 private:
  void after_modal();

  SdlRenderer& renderer_;
  SdlInput& input_;
  FramePacer& pacer_;
  DialogOptions options_;
  std::deque<DialogAnswer> answers_;
  int count_ = 0;
};

}  // namespace virus
