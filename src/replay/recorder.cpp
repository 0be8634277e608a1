/*
 * Turns the input of each windowed frame into scenario lines by noting only differences from the
 * frame before. before_frame gathers what changed, dialog_answer adds what was answered while the
 * frame runs, and after_frame either counts the frame as quiet or writes the quiet count followed
 * by the changes. Calls must keep that order, because before_frame empties both lists. text adds
 * the count still pending without clearing it, so it can be asked at any point between frames.
 */
#include "replay/recorder.h"

#include <cmath>
#include <sstream>

#include "engine/types.h"

namespace virus {

namespace {
std::string coord(double v) {
  std::ostringstream s;
  s.precision(17);  // read back to the same double
  s << v;
  return s.str();
}
}  // namespace

InputRecorder::InputRecorder(std::uint64_t seed, bool service_available) {
  lines_.push_back("# Recorded in the window; replays with: virus --headless --scenario FILE");
  lines_.push_back("seed " + std::to_string(seed));
  if (service_available) lines_.push_back("service available");
  service_ = service_available;
}

void InputRecorder::before_frame(const Input& in, bool service_available) {
  changes_.clear();
  answers_.clear();
  if (in.x != last_.x || in.y != last_.y)
    changes_.push_back("pointer " + coord(in.x) + " " + coord(in.y));
  if (in.held != last_.held) changes_.push_back(in.held ? "hold" : "release");
  for (Key k : kAllKeys)
    if (in.key(k) != last_.key(k))
      changes_.push_back("key " + std::string(key_name(k)) + (in.key(k) ? " down" : " up"));
  if (service_available != service_) {
    changes_.push_back(service_available ? "service available" : "service unavailable");
    service_ = service_available;
  }
  last_ = in;
}

void InputRecorder::dialog_answer(const DialogAnswer& a) {
  switch (a.kind) {
    case DialogAnswer::Kind::yes:
      answers_.push_back("answer yes");
      break;
    case DialogAnswer::Kind::no:
      answers_.push_back("answer no");
      break;
    case DialogAnswer::Kind::cancel:
      answers_.push_back("answer cancel");
      break;
    case DialogAnswer::Kind::ok:
      answers_.push_back("answer ok");
      break;
    case DialogAnswer::Kind::number:
      answers_.push_back("answer " + number_text(a.number));
      break;
  }
}

void InputRecorder::after_frame() {
  if (changes_.empty() && answers_.empty()) {
    ++pending_;
    return;
  }
  // A frame's answers are queued before the frame runs, so they go above its `frames`.
  if (pending_) lines_.push_back("frames " + std::to_string(pending_));
  lines_.insert(lines_.end(), changes_.begin(), changes_.end());
  lines_.insert(lines_.end(), answers_.begin(), answers_.end());
  // The frame that brought the changes is the first to run under them, so the count restarts at 1.
  // Three quiet frames, a change and one more quiet frame give `frames 3`, the change, then
  // `frames 2`.
  pending_ = 1;
  changes_.clear();
  answers_.clear();
}

std::string InputRecorder::text() const {
  std::string out;
  for (const auto& l : lines_) out += l + "\n";
  if (pending_) out += "frames " + std::to_string(pending_) + "\n";
  return out;
}

}  // namespace virus
