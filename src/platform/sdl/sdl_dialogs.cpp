// The desktop game's modal dialogs and its leaderboard view, drawn in the game's own style over
// the frozen last frame. While one is open no frame runs: each is a blocking call made from
// inside a handler.
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "build_settings.h"
#include "platform/sdl/sdl_backend.h"

namespace virus {

namespace {

// kInk and kSoftInk appear again as Colour literals in the number field of ask_integer, so a
// change here has to be made there too.
constexpr SDL_Color kInk{34, 51, 40, 255};
constexpr SDL_Color kSoftInk{86, 104, 92, 255};
constexpr SDL_Color kWhite{255, 255, 255, 255};
constexpr SDL_Color kPanel{250, 255, 251, 255};
constexpr SDL_Color kPanelEdge{46, 125, 91, 255};
constexpr SDL_Color kPrimary{58, 168, 98, 255};
constexpr SDL_Color kPrimaryHot{84, 196, 124, 255};
constexpr SDL_Color kSecondary{226, 236, 229, 255};
constexpr SDL_Color kSecondaryHot{240, 247, 242, 255};
constexpr SDL_Color kWarn{176, 52, 40, 255};
constexpr int kBody = 20;
constexpr int kDetail = 17;
constexpr int kButton = 21;

// The right and bottom edges count as outside, so two rectangles that touch cannot both claim a
// point on their common edge.
bool inside(const SDL_FRect& r, float x, float y) {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

// Press-and-release on the same button activates it, so the release of the press that opened
// the dialog, or a press that slides off, does nothing.
struct ButtonPress {
  // Id of the button the left press landed on; -1 when it missed or no press is pending.
  int down = -1;
  int hot = -1;
  // Returns the id of the button this event activated, or -1. Ids must be zero or more, since -1
  // stands for no button. A press on button 1 sets down to 1; a release there returns 1, while a
  // release on button 0 returns -1.
  template <class Buttons>
  int handle(const SDL_Event& ev, const Buttons& buttons) {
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
      // Clearing down first makes a press count for one release at most. The test up >= 0 is
      // needed because a press and a release that both miss would compare equal at -1.
      const int was = down;
      down = -1;
      if (up >= 0 && up == was) return up;
    }
    return -1;
  }
};

}  // namespace

// --- Drawing in logical coordinates. ---

void SdlBackend::fill_rounded(SDL_FRect r, float radius, SDL_Color c) {
  // Half the shorter side is the largest radius that keeps the corner centres from crossing.
  radius = std::min({radius, r.w / 2, r.h / 2});
  constexpr int kSeg = 8;
  std::vector<SDL_Vertex> v;
  std::vector<int> idx;
  const SDL_Color col = c;
  // Vertex 0 is the hub of a triangle fan and the rim points follow it, which works because a
  // rounded rectangle is convex.
  v.push_back({{r.x + r.w / 2, r.y + r.h / 2}, col, {0, 0}});
  // Corners run top right, top left, bottom left, bottom right, to match an angle that grows by a
  // quarter turn per corner. The sine is subtracted because y points down.
  const float cx[4] = {r.x + r.w - radius, r.x + radius, r.x + radius, r.x + r.w - radius};
  const float cy[4] = {r.y + radius, r.y + radius, r.y + r.h - radius, r.y + r.h - radius};
  for (int corner = 0; corner < 4; ++corner)
    for (int i = 0; i <= kSeg; ++i) {
      const float a = float(M_PI) / 2 * (corner + float(i) / kSeg);
      v.push_back(
          {{cx[corner] + radius * std::cos(a), cy[corner] - radius * std::sin(a)}, col, {0, 0}});
    }
  // Four corners of nine points give n = 36. For i = 36 the last index is 36 % 36 + 1 = 1, which
  // closes the rim without using the hub at 0.
  const int n = int(v.size()) - 1;
  for (int i = 1; i <= n; ++i) {
    idx.push_back(0);
    idx.push_back(i);
    idx.push_back(i % n + 1);
  }
  SDL_RenderGeometry(renderer_, nullptr, v.data(), int(v.size()), idx.data(), int(idx.size()));
}

// Painted back to front: shadow, edge, face. The edge is 3 pixels larger on each side and its
// radius is 24 against 21, so the border keeps its width round the corners.
void SdlBackend::draw_panel(SDL_FRect r) {
  fill_rounded({r.x + 4, r.y + 7, r.w, r.h}, 22, SDL_Color{0, 0, 0, 70});
  fill_rounded({r.x - 3, r.y - 3, r.w + 6, r.h + 6}, 24, kPanelEdge);
  fill_rounded(r, 21, kPanel);
}

// With centre_width zero or more the text is centred between x and x + centre_width: text 60 wide
// in 180 starts at x + 60. A negative width leaves x as the left edge. The colour's alpha is not
// passed on.
void SdlBackend::draw_label(std::string_view text, int size, SDL_Color c, float x, float y,
                            bool bold, float centre_width) {
  const TextTexture t = text_.line_sized(text, size, Colour{c.r, c.g, c.b}, bold);
  // Callers advance y themselves, so a line without a texture still takes up its row.
  if (!t.texture) return;
  if (centre_width >= 0) x += (centre_width - t.w) / 2;
  draw_text_at(t, x, y, 1);
}

void SdlBackend::draw_button(const Button& b, bool hot) {
  const SDL_Color fill =
      b.primary ? (hot ? kPrimaryHot : kPrimary) : (hot ? kSecondaryHot : kSecondary);
  // The same shape 3 pixels lower shows as a lip under the face, so it has to be drawn first.
  fill_rounded({b.rect.x, b.rect.y + 3, b.rect.w, b.rect.h}, 16,
               b.primary ? SDL_Color{36, 112, 66, 255} : SDL_Color{176, 194, 182, 255});
  fill_rounded(b.rect, 16, fill);
  const float th = text_.line_skip_sized(kButton, true);
  draw_label(b.label, kButton, b.primary ? kWhite : kInk, b.rect.x, b.rect.y + (b.rect.h - th) / 2,
             true, b.rect.w);
}

// Splits at line breaks, then at blanks, measuring at the size the caller must also draw with. The
// result has at least one line: empty text gives one empty string.
std::vector<std::string> SdlBackend::wrap(std::string_view text, int size, float width) {
  std::vector<std::string> out;
  std::string_view rest = text;
  while (true) {
    const size_t nl = rest.find('\n');
    std::string_view para = rest.substr(0, nl);
    // Drops the carriage return of a CR LF line end, which would otherwise be measured and drawn
    // as a character.
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    // Greedy word wrap; leading blanks of a line stay, a word too long for a line is cut.
    std::string line;
    size_t i = 0;
    while (i < para.size()) {
      // Searching from i + 1 makes a chunk carry the blank before it: "ab cd" splits into "ab" and
      // " cd", so joining chunks keeps the original spacing.
      size_t j = para.find(' ', i + 1);
      if (j == std::string_view::npos) j = para.size();
      std::string candidate = line + std::string(para.substr(i, j - i));
      // The first chunk of a line is taken unmeasured, so the loop moves on even when a word is
      // wider than the line; such a word stays whole on its own line.
      if (!line.empty() && text_.width_sized(candidate, size) > width) {
        out.push_back(line);
        // The blanks at the break are dropped, then the same word is tried again on the empty
        // line.
        line.clear();
        while (i < para.size() && para[i] == ' ') ++i;
        continue;
      }
      line = std::move(candidate);
      i = j;
    }
    // Also runs for an empty paragraph, which is how blank lines in the text are kept.
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return out;
}

void SdlBackend::present_modal(const std::function<void()>& draw,
                               const std::filesystem::path* shot) {
  if (!renderer_) return;
  // An outdated scene is drawn again from the last frame's commands, since no game frame will do
  // so while the dialog is open.
  if (dirty_) render_scene(last_cmds_);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 24, 32, 28, 255);
  SDL_RenderClear(renderer_);
  const SDL_FRect all{0, 0, float(kScreenWidth), float(kScreenHeight)};
  SDL_RenderCopyF(renderer_, scene_, nullptr, &all);
  // An alpha of 130 out of 255 darkens the scene by about half when the renderer's draw blend mode
  // is set to blend.
  SDL_SetRenderDrawColor(renderer_, 12, 24, 18, 130);
  SDL_RenderFillRectF(renderer_, &all);
  draw();
  // The pixels are read before SDL_RenderPresent because the back buffer's content is undefined
  // afterwards.
  if (shot) {
    int w = 0, h = 0;
    SDL_RenderSetLogicalSize(renderer_, 0, 0);  // read the whole output, letterbox included
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {
      if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) ==
          0)
        IMG_SavePNG(s, shot->string().c_str());
      SDL_FreeSurface(s);
    }
    // Without this, later drawing would be in output pixels instead of the logical ones the
    // dialogs are laid out in.
    SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
  }
  SDL_RenderPresent(renderer_);
}

// Draws the dialog once and returns without waiting for events. The count goes up even when no
// picture is written; it numbers the files, so a third dialog of kind yes_no becomes
// dialog_3_yes_no.png.
void SdlBackend::show_scripted(const char* kind, const std::function<void()>& draw) {
  ++dialog_count_;
  if (options_.dialog_shots.empty()) {
    present_modal(draw);
  } else {
    const auto file =
        options_.dialog_shots / ("dialog_" + std::to_string(dialog_count_) + "_" + kind + ".png");
    present_modal(draw, &file);
  }
  dirty_ = true;
}

// Runs until handle returns true for an event; false means there is no window or it was closed.
// The dialogs here ignore that result and read what handle stored, so their variables must start
// out as the answer for a closed window: no, or cancel.
bool SdlBackend::modal(const std::function<void()>& draw,
                       const std::function<bool(const SDL_Event&)>& handle) {
  ++dialog_count_;
  if (!video_ || closed_) return false;
  bool done = false;
  present_modal(draw);
  while (!done) {
    SDL_Event ev;
    // The timeout redraws about twice a second without input, which keeps the caret of ask_integer
    // blinking.
    if (!SDL_WaitEventTimeout(&ev, 500)) {
      present_modal(draw);
      continue;
    }
    // Drains the queue before redrawing, so a burst of mouse motion costs one picture. Once handle
    // reports done, polling stops and the remaining events stay queued for the next reader.
    do {
      if (ev.type == SDL_QUIT ||
          (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE)) {
        closed_ = true;
        after_modal();
        return false;
      }
      if (ev.type == SDL_WINDOWEVENT && (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                         ev.window.event == SDL_WINDOWEVENT_RESIZED))
        update_density();
      if (handle(ev)) done = true;
    } while (!done && SDL_PollEvent(&ev));
    if (!done) present_modal(draw);
  }
  after_modal();
  return true;
}

void SdlBackend::after_modal() {
  dirty_ = true;         // the next frame replaces the dialog on screen
  resync_input_ = true;  // the dialog took the events of the button and keys
  next_frame_ = 0;       // no catching up for the time the dialog was open
}

// Scripted answers are used in order. A dialog uses up the answer it takes even if the kind does
// not fit, and an empty queue gives nullopt, which the questions treat as no or cancel.
std::optional<DialogAnswer> SdlBackend::take_answer() {
  if (answers_.empty()) return std::nullopt;
  DialogAnswer a = answers_.front();
  answers_.pop_front();
  return a;
}

// --- Yes or no. ---

bool SdlBackend::ask_yes_no(std::string_view question, const QuestionWording& wording) {
  // 410 is the panel's 480 less 35 on each side; the drawing below repeats both numbers.
  const auto lines = wrap(question, kBody, 410);
  const auto detail =
      wording.detail.empty() ? std::vector<std::string>{} : wrap(wording.detail, kDetail, 410);
  const float skip = text_.line_skip_sized(kBody);
  const float detail_skip = text_.line_skip_sized(kDetail);
  const float detail_h = detail.empty() ? 0 : 10 + detail_skip * float(detail.size());
  // Margin, question, detail, gap, buttons, margin. Two lines of 25 without detail give 40 + 50 +
  // 34 + 58 + 34 = 216, so the panel starts at 400 - 108 = 292 and the buttons at 292 + 216 - 92 =
  // 416.
  const float h = 40 + skip * float(lines.size()) + detail_h + 34 + 58 + 34;
  const SDL_FRect panel{60, 400 - h / 2, 480, h};
  const float by = panel.y + panel.h - 34 - 58;
  // No, the safe answer, is the highlighted default that Enter gives.
  const std::vector<Button> buttons = {
      {{panel.x + 40, by, 180, 58}, std::string(wording.no), 0, true},
      {{panel.x + 260, by, 180, 58}, std::string(wording.yes), 1, false}};
  ButtonPress press;
  auto draw = [&] {
    draw_panel(panel);
    float y = panel.y + 40;
    for (const auto& l : lines) {
      draw_label(l, kBody, kInk, panel.x + 35, y, false, 410);
      y += skip;
    }
    y += detail.empty() ? 0.f : 10.f;
    for (const auto& l : detail) {
      draw_label(l, kDetail, kWarn, panel.x + 35, y, false, 410);
      y += detail_skip;
    }
    for (const auto& b : buttons) draw_button(b, press.hot == b.id);
  };
  bool yes = false;
  if (options_.scripted) {
    const auto a = take_answer();
    yes = a && a->kind == DialogAnswer::Kind::yes;
    // Highlights the chosen button in the picture as if the pointer were on it.
    press.hot = yes ? 1 : 0;
    show_scripted("yes_no", draw);
  } else {
    modal(draw, [&](const SDL_Event& ev) {
      if (ev.type == SDL_KEYDOWN) {
        const auto k = ev.key.keysym.sym;
        // The comma stores the answer and then returns true, which closes the dialog; the returned
        // value is not the answer. The lines for no and for the buttons use the same form.
        if (k == SDLK_y) return yes = true, true;
        if (k == SDLK_n || k == SDLK_ESCAPE || k == SDLK_RETURN || k == SDLK_KP_ENTER)
          return yes = false, true;
      }
      const int id = press.handle(ev, buttons);
      if (id >= 0) return yes = id == 1, true;
      return false;
    });
  }
  events_.record(dialog_event("yes_no", question, yes ? "yes" : "no"));
  answered({yes ? DialogAnswer::Kind::yes : DialogAnswer::Kind::no});
  return yes;
}

// --- A whole number, from the keyboard or the on-screen keypad. ---

std::optional<double> SdlBackend::ask_integer(std::string_view prompt, double default_answer) {
  // Eleven digits stay far below 2^53, so the double holds a typed number exactly.
  constexpr size_t kMaxDigits = 11;
  const auto lines = wrap(prompt, kBody, 380);
  const float skip = text_.line_skip_sized(kBody);
  const float keypad_h = 4 * 56 + 3 * 10;
  // The same heights are added again step by step as y moves down below, so a changed gap has to
  // change in both places.
  const float h = 30 + skip * float(lines.size()) + 18 + 60 + 20 + keypad_h + 22 + 56 + 28;
  // A long prompt cannot push the top above 10; the panel then grows downwards instead.
  const SDL_FRect panel{80, std::max(10.f, 400 - h / 2), 440, h};
  float y = panel.y + 30 + skip * float(lines.size()) + 18;
  const SDL_FRect field{panel.x + 40, y, panel.w - 80, 60};
  y += 60 + 20;
  // Keypad ids: 0..9 digits, 10 sign, 11 rub out; 20 cancel, 21 OK.
  std::vector<Button> buttons;
  const char* labels[12] = {"1", "2",           "3", "4", "5", "6", "7", "8", "9", "\xe2\x88\x92",
                            "0", "\xe2\x86\x90"};
  // Runs parallel to labels, so the two must keep the same order; the digit 0 sits at position 10,
  // between sign and rub out.
  const int ids[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 11};
  // Keys repeat every 120 across and 66 down, their size plus a gap of 10. For i = 10 that is
  // column 1, row 3: panel.x + 165, y + 198.
  for (int i = 0; i < 12; ++i)
    buttons.push_back({{panel.x + 45 + float(i % 3) * 120, y + float(i / 3) * 66, 110, 56},
                       labels[i],
                       ids[i],
                       false});
  y += keypad_h + 22;
  buttons.push_back({{panel.x + 45, y, 170, 56}, "Cancel", 20, false});
  buttons.push_back({{panel.x + 225, y, 170, 56}, "OK", 21, true});

  std::string entry = number_text(std::round(default_answer));
  if (entry.find('.') != std::string::npos) entry = "0";
  bool fresh = true;  // the default is replaced by the first digit typed
  // Leaves out a leading minus, so "-" alone has no digits and the sign does not use up the limit.
  auto digits = [&] { return entry.size() - (entry.rfind('-', 0) == 0 ? 1 : 0); };
  // Keyboard and keypad both edit through here and so follow the same rules.
  auto type = [&](int id) {
    if (id >= 0 && id <= 9) {
      if (fresh) entry.clear();
      fresh = false;
      if (digits() >= kMaxDigits) return;
      // A lone zero gives way to the next digit: "0" then 5 is "5", and "-0" then 5 is "-5".
      if (entry == "0") entry.clear();
      if (entry == "-0") entry = "-";
      entry += char('0' + id);
    } else if (id == 10) {
      // On an untouched default the sign starts a new negative number; after that it toggles, "12"
      // to "-12" and back.
      if (fresh) entry.clear();
      fresh = false;
      if (entry.rfind('-', 0) == 0)
        entry.erase(0, 1);
      else
        entry.insert(0, "-");
    } else if (id == 11) {
      // Rubbing out keeps the default and edits it: 250 becomes 25.
      fresh = false;
      if (!entry.empty()) entry.pop_back();
    }
  };
  // Guards std::stod, which would throw on an empty entry or a bare minus.
  auto valid = [&] { return digits() > 0; };
  ButtonPress press;
  const Uint32 opened = SDL_GetTicks();
  auto draw = [&] {
    draw_panel(panel);
    float ly = panel.y + 30;
    for (const auto& l : lines) {
      draw_label(l, kBody, kInk, panel.x + 30, ly, false, 380);
      ly += skip;
    }
    fill_rounded({field.x - 2, field.y - 2, field.w + 4, field.h + 4}, 14, kPanelEdge);
    fill_rounded(field, 12, kWhite);
    const std::string shown = entry;
    const TextTexture t =
        text_.line_sized(shown, 30, fresh ? Colour{86, 104, 92} : Colour{34, 51, 40}, true);
    const float tw = t.texture ? t.w : 0;
    const float th = text_.line_skip_sized(30, true);
    // The number ends 18 pixels from the field's right edge and the caret starts at 14, so the two
    // stay apart as the number grows leftwards.
    const float tx = field.x + field.w - 18 - tw;
    draw_text_at(t, tx, field.y + (field.h - th) / 2, 1);
    if (((SDL_GetTicks() - opened) / 500) % 2 == 0) {
      SDL_SetRenderDrawColor(renderer_, kPanelEdge.r, kPanelEdge.g, kPanelEdge.b, 255);
      const SDL_FRect caret{field.x + field.w - 14, field.y + 12, 3, field.h - 24};
      SDL_RenderFillRectF(renderer_, &caret);
    }
    for (const auto& b : buttons) {
      // A copy, so that OK loses its primary look only while there is no number to accept.
      Button shown_b = b;
      if (b.id == 21 && !valid()) shown_b.primary = false;
      draw_button(shown_b, press.hot == b.id);
    }
  };

  // Empty means cancelled; Escape, Cancel and a closed window leave it that way.
  std::optional<double> result;
  if (options_.scripted) {
    const auto a = take_answer();
    if (a && a->kind == DialogAnswer::Kind::number) {
      // A scripted number is taken as it is, neither rounded nor held to the digit limit.
      result = a->number;
      entry = number_text(a->number);
      fresh = false;
    }
    show_scripted("integer", draw);
  } else {
    SDL_StartTextInput();
    modal(draw, [&](const SDL_Event& ev) {
      if (ev.type == SDL_TEXTINPUT) {
        for (const char* c = ev.text.text; *c; ++c) {
          if (*c >= '0' && *c <= '9') type(*c - '0');
          if (*c == '-') type(10);
        }
        return false;
      }
      if (ev.type == SDL_KEYDOWN) {
        switch (ev.key.keysym.sym) {
          case SDLK_BACKSPACE:
            type(11);
            return false;
          case SDLK_ESCAPE:
            return true;
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
            if (!valid()) return false;
            result = std::stod(entry);
            return true;
          // Digit keys also arrive as SDL_TEXTINPUT, so handling them here would type them twice.
          default:
            return false;
        }
      }
      const int id = press.handle(ev, buttons);
      if (id == 20) return true;
      if (id == 21) {
        if (!valid()) return false;
        result = std::stod(entry);
        return true;
      }
      if (id >= 0) type(id);
      return false;
    });
    SDL_StopTextInput();
  }
  events_.record(dialog_event("integer", prompt, result ? number_text(*result) : "cancel"));
  answered(result ? DialogAnswer{DialogAnswer::Kind::number, *result}
                  : DialogAnswer{DialogAnswer::Kind::cancel});
  return result;
}

// --- A message of any length: shrunk to fit, scrolled when even that is not enough. ---

void SdlBackend::message(std::string_view text) {
  const float width = 490;
  // The 800 pixel height less the margins and the button leaves 600 for text.
  const float max_body = 800 - 2 * 24 - 36 - 30 - 56 - 30;
  int size = 19;
  std::vector<std::string> lines;
  float skip = 0;
  // Goes from 19 down to 13 and wraps anew at each size, since smaller type fits more on a line.
  // With a line height of 20, 30 lines fit; at 13 the loop ends either way and the rest is
  // scrolled.
  for (;; --size) {
    lines = wrap(text, size, width);
    // A message that starts with a line break does not need a blank first line on screen.
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    skip = text_.line_skip_sized(size);
    if (skip * float(lines.size()) <= max_body || size <= 13) break;
  }
  const float body = std::min(max_body, skip * float(lines.size()));
  const float content = skip * float(lines.size());
  // The panel takes the width of the widest line; the lines stay left-aligned as a block.
  float widest = 0;
  for (const auto& l : lines) widest = std::max(widest, text_.width_sized(l, size));
  // A widest line of 100 gives 160, raised to 320; the view then starts (320 - 100) / 2 = 110 from
  // the panel's left.
  const float pw = std::clamp(widest + 60, 320.f, 540.f);
  const float h = 36 + body + 30 + 56 + 30;
  const SDL_FRect panel{300 - pw / 2, 400 - h / 2, pw, h};
  const SDL_FRect view{panel.x + std::max(25.f, (pw - widest) / 2), panel.y + 36,
                       std::min(width, widest + 2), body};
  const std::vector<Button> buttons = {
      {{panel.x + panel.w / 2 - 90, panel.y + panel.h - 30 - 56, 180, 56}, "OK", 1, true}};
  float scroll = 0;
  const float max_scroll = std::max(0.f, content - body);
  ButtonPress press;
  bool dragging = false;
  float drag_y = 0, drag_scroll = 0;
  auto draw = [&] {
    draw_panel(panel);
    const SDL_Rect clip{int(view.x), int(view.y), int(view.w + 10), int(view.h)};
    SDL_RenderSetClipRect(renderer_, &clip);
    float y = view.y - scroll;
    for (const auto& l : lines) {
      if (y + skip >= view.y && y <= view.y + view.h) draw_label(l, size, kInk, view.x, y);
      y += skip;
    }
    // The clip must be lifted before the bar and the button, which lie outside it.
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (max_scroll > 0) {
      // The bar's length is the visible share of the text: 600 of 1200 gives 300, and at scroll
      // 300 of 600 it sits 150 down. The test above also avoids dividing by a max_scroll of zero.
      const float bar_h = std::max(30.f, body * body / content);
      const float bar_y = view.y + (body - bar_h) * (scroll / max_scroll);
      fill_rounded({panel.x + panel.w - 14, view.y, 6, body}, 3, SDL_Color{220, 230, 224, 255});
      fill_rounded({panel.x + panel.w - 14, bar_y, 6, bar_h}, 3, kPanelEdge);
    }
    for (const auto& b : buttons) draw_button(b, press.hot == b.id);
  };
  if (options_.scripted) {
    // The answer is dropped but must be taken, or the next dialog would get it.
    take_answer();
    show_scripted("message", draw);
  } else {
    modal(draw, [&](const SDL_Event& ev) {
      auto scroll_by = [&](float d) { scroll = std::clamp(scroll + d, 0.f, max_scroll); };
      if (ev.type == SDL_KEYDOWN) {
        switch (ev.key.keysym.sym) {
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
          case SDLK_ESCAPE:
          case SDLK_SPACE:
            return true;
          case SDLK_UP:
            scroll_by(-skip);
            return false;
          case SDLK_DOWN:
            scroll_by(skip);
            return false;
          case SDLK_PAGEUP:
            // Nine tenths of the view, so some lines stay visible for the reader to follow on.
            scroll_by(-body * 0.9f);
            return false;
          case SDLK_PAGEDOWN:
            scroll_by(body * 0.9f);
            return false;
          default:
            return false;
        }
      }
      if (ev.type == SDL_MOUSEWHEEL) scroll_by(-float(ev.wheel.y) * skip * 2);
      if (ev.type == SDL_MOUSEBUTTONDOWN && inside(view, float(ev.button.x), float(ev.button.y))) {
        dragging = true;
        drag_y = float(ev.button.y);
        drag_scroll = scroll;
      }
      if (ev.type == SDL_MOUSEBUTTONUP) dragging = false;
      // Measured from where the drag began, not from the last event, so hitting an end of the text
      // does not shift it against the pointer.
      if (ev.type == SDL_MOUSEMOTION && dragging)
        scroll = std::clamp(drag_scroll - (float(ev.motion.y) - drag_y), 0.f, max_scroll);
      return press.handle(ev, buttons) == 1;
    });
  }
  events_.record(dialog_event("message", text, "ok"));
  answered({DialogAnswer::Kind::ok});
}

// --- The leaderboard view: the three boards, best first, closed by a press. ---

void SdlBackend::show() {
  service("leaderboard.show");
  struct Section {
    std::string title;
    std::string id;
  };
  std::vector<Section> sections = {{"Kills", build::leaderboard_kill_id},
                                   {"Honor", build::leaderboard_honor_id},
                                   {"Achievements", build::leaderboard_ach_id}};
  constexpr size_t kRows = 6;
  float content = 100 + 40;
  // An empty board still counts one row, for its "No scores yet" line. Three empty boards give 140
  // + 3 * (42 + 16 + 26) = 392.
  for (const auto& s : sections)
    content += 42 + 16 + 26 * float(std::clamp<size_t>(leaderboard_.board(s.id).size(), 1, kRows));
  const float ph = std::min(720.f, content + 20);
  const SDL_FRect panel{40, 400 - ph / 2, 520, ph};
  auto draw = [&] {
    draw_panel(panel);
    draw_label("Leaderboards", 28, kPanelEdge, panel.x, panel.y + 22, true, panel.w);
    const std::string who =
        leaderboard_.logged_in() ? "Player: " + leaderboard_.player() : "Not logged in";
    draw_label(who, 16, kSoftInk, panel.x, panel.y + 62, false, panel.w);
    float y = panel.y + 100;
    for (const auto& s : sections) {
      fill_rounded({panel.x + 24, y, panel.w - 48, 34}, 10, SDL_Color{226, 240, 231, 255});
      draw_label(s.title, 20, kPanelEdge, panel.x + 40, y + 5, true);
      y += 42;
      const auto& entries = leaderboard_.board(s.id);
      if (entries.empty()) {
        draw_label("No scores yet", 17, kSoftInk, panel.x + 60, y);
        y += 26;
      }
      for (size_t i = 0; i < entries.size() && i < kRows; ++i) {
        draw_label(std::to_string(i + 1) + ".", 17, kSoftInk, panel.x + 50, y);
        draw_label(number_text(entries[i].value), 17, kInk, panel.x + 90, y, true);
        draw_label(entries[i].date, 17, kSoftInk, panel.x + 300, y);
        y += 26;
      }
      y += 16;
    }
    draw_label("Press anywhere to close", 15, kSoftInk, panel.x, panel.y + panel.h - 36, false,
               panel.w);
  };
  // Takes nothing from the answer queue, so a script needs no entry for this view.
  if (options_.scripted) {
    show_scripted("leaderboard", draw);
    return;
  }
  // A release counts after a press seen here, so letting go of the press that opened the view does
  // not close it.
  bool down = false;
  modal(draw, [&](const SDL_Event& ev) {
    if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_FINGERDOWN) down = true;
    if ((ev.type == SDL_MOUSEBUTTONUP || ev.type == SDL_FINGERUP) && down) return true;
    return ev.type == SDL_KEYDOWN;
  });
}

}  // namespace virus
