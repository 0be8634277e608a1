/*
 * Records damage as one byte per tile and turns it back into a short list of rectangles. The marks
 * only accumulate, and marked_ is kept equal to the number of set tiles, so the other queries need
 * no scan.
 */
#include "backends/sdl/draw/damage.h"

#include <algorithm>

namespace virus {

Damage::Damage(int width, int height)
    : width_(width),
      height_(height),
      cols_((width + kTile - 1) / kTile),
      rows_((height + kTile - 1) / kTile),
      tiles_(size_t(std::max(0, cols_ * rows_)), 0) {}

void Damage::add(const SDL_Rect& r) {
  if (r.w <= 0 || r.h <= 0) return;
  // The last pixel covered is x + w - 1: x = 10, w = 10 ends at 19, so columns 0 and 1 are marked.
  const int c0 = std::max(0, r.x / kTile), c1 = std::min(cols_ - 1, (r.x + r.w - 1) / kTile);
  const int r0 = std::max(0, r.y / kTile), r1 = std::min(rows_ - 1, (r.y + r.h - 1) / kTile);
  // Division rounds towards zero, so x = -10, w = 5 would give column 0; this keeps it out.
  if (r.x + r.w <= 0 || r.y + r.h <= 0) return;
  for (int row = r0; row <= r1; ++row)
    for (int col = c0; col <= c1; ++col) {
      unsigned char& t = tiles_[size_t(row * cols_ + col)];
      marked_ += t == 0;
      t = 1;
    }
}

void Damage::add_all() {
  std::fill(tiles_.begin(), tiles_.end(), 1);
  marked_ = int(tiles_.size());
}

std::vector<SDL_Rect> Damage::rects() const {
  // Runs of marked tiles along each row, then runs of rows with the same run merged downwards.
  std::vector<SDL_Rect> out;
  std::vector<SDL_Rect> open;  // rects still growing downwards, from the row above
  // The extra pass after the last row finds no runs, which moves the rectangles still open to
  // `out`.
  for (int row = 0; row <= rows_; ++row) {
    std::vector<SDL_Rect> runs;
    if (row < rows_)
      for (int col = 0; col < cols_;) {
        if (!tiles_[size_t(row * cols_ + col)]) {
          ++col;
          continue;
        }
        const int start = col;
        while (col < cols_ && tiles_[size_t(row * cols_ + col)]) ++col;
        runs.push_back({start * kTile, row * kTile, (col - start) * kTile, kTile});
      }
    std::vector<SDL_Rect> next;
    for (SDL_Rect& run : runs) {
      auto same = std::find_if(open.begin(), open.end(),
                               [&](const SDL_Rect& o) { return o.x == run.x && o.w == run.w; });
      if (same != open.end()) {
        SDL_Rect grown = *same;
        grown.h += kTile;
        open.erase(same);
        next.push_back(grown);
      } else {
        next.push_back(run);
      }
    }
    out.insert(out.end(), open.begin(), open.end());  // not continued in this row
    open = std::move(next);
  }
  // Edge tiles can reach past the scene: at width 100 the seventh column starts at 96 and is cut
  // to 4 pixels.
  for (SDL_Rect& r : out) {
    r.w = std::min(r.w, width_ - r.x);
    r.h = std::min(r.h, height_ - r.y);
  }
  return out;
}

}  // namespace virus
