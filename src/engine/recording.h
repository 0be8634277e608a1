#pragma once
// What a backend keeps of the last frame for the state dump, and what a scenario may ask of a
// backend beyond the game's own interfaces.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/images.h"
#include "engine/types.h"

namespace virus {

struct DrawnText {
  std::string text;
  Font font = Font::f_1;
  Colour colour;
  double x = 0, y = 0;
  TextSize size = TextSize::normal;  // drawn only: the dump names the font alone
};

struct DrawnImage {
  ImageId image = kNoImage;
  double x = 0, y = 0, alpha = 1, angle = 0, xscale = 1, yscale = 1;
};

// Texts, bars and images of the last frame; effects counted over the run.
struct DrawRecord {
  std::vector<DrawnText> texts;
  std::vector<Bar> bars;
  std::vector<DrawnImage> images;
  std::vector<Effect> frame_effects;
  std::map<std::string, long> effect_counts;
  double volume = 1;

  void begin_frame() {
    texts.clear();
    bars.clear();
    images.clear();
    frame_effects.clear();
  }
  void add_effect(const Effect& e) {
    ++effect_counts[effect_key(e)];
    frame_effects.push_back(e);
  }
};

// One queued dialog answer: yes, no, cancel, ok, or a number.
struct DialogAnswer {
  enum class Kind { yes, no, cancel, ok, number } kind = Kind::cancel;
  double number = 0;
};

class ScriptControl {
 public:
  virtual ~ScriptControl() = default;
  virtual void queue_answer(DialogAnswer answer) = 0;
  // The leaderboard service: logged in and available, or logged out and unavailable.
  virtual void set_service_available(bool available) = 0;
  // Writes the last frame as PNG; false where the backend cannot.
  virtual bool screenshot(const std::filesystem::path& /*file*/) { return false; }
};

}  // namespace virus
