#pragma once
// Writes what the player does in the window as a scenario: the seed, then only the changes of
// pointer, button and keys and the dialog answers, with `frames N` between. Replayed headless,
// it reaches the same game state.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/recording.h"
#include "engine/world.h"

namespace virus {

class InputRecorder {
 public:
  explicit InputRecorder(std::uint64_t seed, bool service_available);
  // Before a frame runs, with the input it will run with.
  void before_frame(const Input& input, bool service_available);
  // A dialog of the frame now running was answered.
  void dialog_answer(const DialogAnswer& answer);
  // After the frame ran.
  void after_frame();
  // The scenario so far, pending frames included.
  std::string text() const;

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> changes_;  // of the frame now running
  std::vector<std::string> answers_;
  std::uint64_t pending_ = 0;  // unchanged frames not written yet
  Input last_;
  bool service_ = false;
};

}  // namespace virus
