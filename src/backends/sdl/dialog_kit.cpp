/*
 * Draws the parts of a dialog through the renderer and runs the loop that holds the game while one
 * is open. A scripted dialog is drawn once and returns, while a modal one redraws and passes on
 * events until its handler reports that it is done or the window closes. Once its loop has
 * started, a modal dialog leaves through after_modal, which brings renderer, input and pacer back
 * in step with the game.
 */
#include "backends/sdl/dialog_kit.h"

#include <algorithm>
#include <cmath>

#include "backends/sdl/draw/sdl_renderer.h"
#include "backends/sdl/frame_pacer.h"
#include "backends/sdl/sdl_input.h"

namespace virus {

using namespace dialog_style;

// Button ids must not be negative, as -1 stands for no button. Where rectangles overlap, the
// earlier button in the list wins.
int ButtonPress::handle(const SDL_Event& ev, const std::vector<DialogButton>& buttons) {
  auto hit = [&](float x, float y) {
    for (const auto& b : buttons)
      if (inside(b.rect, x, y)) return b.id;
    return -1;
  };
  if (ev.type == SDL_MOUSEMOTION) hot = hit(float(ev.motion.x), float(ev.motion.y));
  if (ev.type == SDL_MOUSEBUTTONDOWN && ev.button.button == SDL_BUTTON_LEFT)
    hot = down = hit(float(ev.button.x), float(ev.button.y));
  if (ev.type == SDL_MOUSEBUTTONUP && ev.button.button == SDL_BUTTON_LEFT) {
    const int up = hit(float(ev.button.x), float(ev.button.y));
    const int was = down;
    // Cleared on any left release, so a press that slid off a button cannot be completed by a
    // later release.
    down = -1;
    if (up >= 0 && up == was) return up;
  }
  return -1;
}

void DialogKit::fill_rounded(SDL_FRect r, float radius, SDL_Color c) {
  // Limits the radius to half the shorter side, so opposite corners cannot cross: a 100 by 30 box
  // with radius 22 gets 15.
  radius = std::min({radius, r.w / 2, r.h / 2});
  constexpr int kSeg = 8;
  std::vector<SDL_Vertex> v;
  std::vector<int> idx;
  // Vertex 0 is the centre of a triangle fan; the rim follows, starting at the right end of the
  // top right corner and running to the top left, bottom left and bottom right.
  v.push_back({{r.x + r.w / 2, r.y + r.h / 2}, c, {0, 0}});
  const float cx[4] = {r.x + r.w - radius, r.x + radius, r.x + radius, r.x + r.w - radius};
  const float cy[4] = {r.y + radius, r.y + radius, r.y + r.h - radius, r.y + r.h - radius};
  for (int corner = 0; corner < 4; ++corner)
    for (int i = 0; i <= kSeg; ++i) {
      const float a = float(M_PI) / 2 * (float(corner) + float(i) / kSeg);
      // The sine is subtracted because y grows downwards on screen.
      v.push_back(
          {{cx[corner] + radius * std::cos(a), cy[corner] - radius * std::sin(a)}, c, {0, 0}});
    }
  const int n = int(v.size()) - 1;
  for (int i = 1; i <= n; ++i) {
    idx.push_back(0);
    idx.push_back(i);
    // Wraps the last rim point back to the first. Four corners of 9 points give n = 36, so i = 36
    // yields 36 % 36 + 1 = 1 and closes the shape.
    idx.push_back(i % n + 1);
  }
  SDL_RenderGeometry(renderer_.sdl(), nullptr, v.data(), int(v.size()), idx.data(),
                     int(idx.size()));
}

void DialogKit::panel(SDL_FRect r) {
  // Painted back to front: shadow, edge, face. The edge reaches 3 units beyond the face on all
  // sides, and its radius is 3 larger to keep the border even.
  fill_rounded({r.x + 4, r.y + 7, r.w, r.h}, 22, SDL_Color{0, 0, 0, 70});
  fill_rounded({r.x - 3, r.y - 3, r.w + 6, r.h + 6}, 24, kPanelEdge);
  fill_rounded(r, 21, kPanel);
}

void DialogKit::label(std::string_view text, int size, SDL_Color c, float x, float y, bool bold,
                      float centre_width) {
  const TextTexture t = renderer_.text().line_sized(text, size, Colour{c.r, c.g, c.b}, bold);
  if (!t.texture) return;
  // A negative centre_width leaves x as the left edge of the text.
  if (centre_width >= 0) x += (centre_width - t.w) / 2;
  renderer_.draw_line(t, x, y, 1);
}

float DialogKit::line_skip(int size, bool bold) {
  return renderer_.text().line_skip_sized(size, bold);
}

float DialogKit::width(std::string_view text, int size, bool bold) {
  return renderer_.text().width_sized(text, size, bold);
}

void DialogKit::button(const DialogButton& b, bool hot) {
  constexpr SDL_Color kPrimary{58, 168, 98, 255};
  constexpr SDL_Color kPrimaryHot{84, 196, 124, 255};
  constexpr SDL_Color kSecondary{226, 236, 229, 255};
  constexpr SDL_Color kSecondaryHot{240, 247, 242, 255};
  const SDL_Color fill =
      b.primary ? (hot ? kPrimaryHot : kPrimary) : (hot ? kSecondaryHot : kSecondary);
  // The same shape 3 units lower, left showing as a darker lip under the face.
  fill_rounded({b.rect.x, b.rect.y + 3, b.rect.w, b.rect.h}, 16,
               b.primary ? SDL_Color{36, 112, 66, 255} : SDL_Color{176, 194, 182, 255});
  fill_rounded(b.rect, 16, fill);
  const float th = line_skip(kButton, true);
  label(b.label, kButton, b.primary ? kWhite : kInk, b.rect.x, b.rect.y + (b.rect.h - th) / 2, true,
        b.rect.w);
}

std::vector<std::string> DialogKit::wrap(std::string_view text, int size, float max_width) {
  std::vector<std::string> out;
  std::string_view rest = text;
  while (true) {
    const size_t nl = rest.find('\n');
    std::string_view para = rest.substr(0, nl);
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    // Leading blanks of a line stay, a word too long for a line is cut.
    std::string line;
    size_t i = 0;
    while (i < para.size()) {
      // Searching from i + 1 makes a piece carry the blank before it. If "aa bb" fits and "aa bb
      // cc" does not, the pieces are "aa", " bb" and " cc"; the last one loses its blank and
      // starts the next line as "cc".
      size_t j = para.find(' ', i + 1);
      if (j == std::string_view::npos) j = para.size();
      std::string candidate = line + std::string(para.substr(i, j - i));
      // The test for an empty line guarantees progress: a first piece is taken whatever its width,
      // where otherwise the loop would never move on.
      if (!line.empty() && width(candidate, size) > max_width) {
        out.push_back(line);
        line.clear();
        while (i < para.size() && para[i] == ' ') ++i;
        continue;
      }
      line = std::move(candidate);
      i = j;
    }
    // Runs for an empty paragraph too, so blank lines are kept and an empty text gives one empty
    // line.
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return out;
}

void DialogKit::show_scripted(const char* kind, const std::function<void()>& draw) {
  ++count_;
  if (options_.shots.empty()) {
    renderer_.present_over(draw);
  } else {
    const auto file = options_.shots / ("dialog_" + std::to_string(count_) + "_" + kind + ".png");
    renderer_.present_over(draw, &file);
  }
  renderer_.invalidate();
}

bool DialogKit::modal(const std::function<void()>& draw,
                      const std::function<bool(const SDL_Event&)>& handle) {
  ++count_;
  // Returns before drawing, as there is no window left to answer in.
  if (!renderer_.is_open() || input_.closed()) return false;
  bool done = false;
  renderer_.present_over(draw);
  while (!done) {
    SDL_Event ev;
    // With no event for half a second the dialog is painted again, then the wait resumes.
    if (!SDL_WaitEventTimeout(&ev, 500)) {
      renderer_.present_over(draw);
      continue;
    }
    // Handles the events already waiting before one repaint, so a burst of mouse motion does not
    // cost a repaint per event.
    do {
      // The window sees the event first; if it reports true, the dialog ends unanswered.
      if (input_.window_event(ev)) {
        after_modal();
        return false;
      }
      if (handle(ev)) done = true;
    } while (!done && SDL_PollEvent(&ev));
    if (!done) renderer_.present_over(draw);
  }
  after_modal();
  return true;
}

void DialogKit::after_modal() {
  renderer_.invalidate();  // the next frame replaces the dialog on screen
  input_.resync();         // the dialog took the events of the button and keys
  pacer_.restart();        // no catching up for the time the dialog was open
}

std::optional<DialogAnswer> DialogKit::take_answer() {
  if (answers_.empty()) return std::nullopt;
  DialogAnswer a = answers_.front();
  answers_.pop_front();
  return a;
}

}  // namespace virus
