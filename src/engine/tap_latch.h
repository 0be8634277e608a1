#pragma once
// Turns the button's down and up events into the held state of each frame, so that a tap that
// went down and up between two frames still counts: it is seen as held for one frame.
namespace virus {

class TapLatch {
 public:
  void down() {
    down_ = true;
    pressed_since_frame_ = true;
  }
  void up() { down_ = false; }
  // Once per frame, before the frame runs: whether the frame sees the button held.
  bool next_frame() {
    const bool held = down_ || pressed_since_frame_;
    pressed_since_frame_ = false;
    return held;
  }
  // Forget a pending tap (after a modal dialog took the press, say).
  void reset(bool down) {
    down_ = down;
    pressed_since_frame_ = false;
  }
  bool is_down() const { return down_; }

 private:
  bool down_ = false;
  bool pressed_since_frame_ = false;
};

}  // namespace virus
