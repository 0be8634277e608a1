#pragma once
// The parts of the scene that must be drawn again: rectangles marked on a grid of small tiles
// and handed back as few, non-overlapping rectangles, so that a frame where little moved redraws
// little.
#include <SDL.h>

#include <vector>

namespace virus {

class Damage {
 public:
  static constexpr int kTile = 16;
  Damage(int width, int height);
  // Marks the tiles under a rectangle (any part outside the scene is ignored).
  void add(const SDL_Rect& r);
  void add_all();
  bool empty() const { return marked_ == 0; }
  // The share of the scene marked, 0..1.
  double share() const { return double(marked_) / double(tiles_.size()); }
  // Non-overlapping rectangles covering every marked tile, clipped to the scene.
  std::vector<SDL_Rect> rects() const;

 private:
  int width_, height_, cols_, rows_;
  std::vector<unsigned char> tiles_;
  int marked_ = 0;
};

}  // namespace virus
