/*
 * Lays out, draws and runs the modal dialogs and the two leaderboard views. A dialog works out its
 * layout once, then hands the kit a draw function and an event function that share local state by
 * reference; the event function returns true to end the dialog, and the result is read from that
 * state afterwards. In a scripted run the event loop is skipped: the yes/no, number and message
 * dialogs take a queued answer, and the view is drawn through show_scripted. Positions are fixed
 * numbers in logical units, with panels centred on a height of 400, so a panel's height sum and
 * its drawing steps must change together.
 */
#include "backends/sdl/sdl_dialogs.h"

#include <algorithm>
#include <cmath>

#include "backends/sdl/draw/sdl_renderer.h"
#include "net/board_client.h"
#include "persist/local_leaderboard.h"

namespace virus {

using namespace dialog_style;

namespace {

bool is_enter(SDL_Keycode k) {
  return k == SDLK_RETURN || k == SDLK_KP_ENTER;
}

// --- The whole-number entry: what typing does to the number shown. ---

// Keypad ids: 0..9 digits, 10 sign, 11 rub out; 20 cancel, 21 OK.
enum : int { kSign = 10, kRubOut = 11, kCancel = 20, kOk = 21 };

// Holds the number as the text shown, so half-typed states such as an empty field or a lone minus
// can exist. While fresh_ is set the text is still the default: a digit or the sign replaces it,
// but rubbing out edits it, so a default of 25 becomes 2.
class NumberEntry {
 public:
  explicit NumberEntry(double default_answer) : text_(number_text(std::round(default_answer))) {
    // A default whose text still has a point after rounding cannot be edited as a whole number, so
    // the entry starts from 0.
    if (text_.find('.') != std::string::npos) text_ = "0";
  }
  void type(int id) {
    if (id >= 0 && id <= 9) {
      start_typing();
      if (digits() >= kMaxDigits) return;
      // Leading zeros are dropped: 0 then 7 gives 7, and -0 then 7 gives -7.
      if (text_ == "0") text_.clear();
      if (text_ == "-0") text_ = "-";
      text_ += char('0' + id);
    } else if (id == kSign) {
      start_typing();
      // The sign key toggles a leading minus. On a fresh entry the text has just been cleared, so
      // it leaves a lone minus, which is not valid until a digit follows.
      if (text_.rfind('-', 0) == 0)
        text_.erase(0, 1);
      else
        text_.insert(0, "-");
    } else if (id == kRubOut) {
      fresh_ = false;
      if (!text_.empty()) text_.pop_back();
    }
  }
  void set(double value) {
    text_ = number_text(value);
    fresh_ = false;
  }
  bool valid() const { return digits() > 0; }
  // Call only when valid() holds: std::stod throws on an empty text or a lone minus.
  double value() const { return std::stod(text_); }
  const std::string& text() const { return text_; }
  bool fresh() const { return fresh_; }

 private:
  static constexpr size_t kMaxDigits = 11;
  // The default is replaced by the first digit or sign typed.
  void start_typing() {
    if (fresh_) text_.clear();
    fresh_ = false;
  }
  // The leading minus is not counted, so a negative number may have as many digits as a positive
  // one.
  size_t digits() const { return text_.size() - (text_.rfind('-', 0) == 0 ? 1 : 0); }
  std::string text_;
  bool fresh_ = true;
};

struct IntegerLayout {
  std::vector<std::string> lines;
  float skip = 0;
  SDL_FRect panel{}, field{};
  std::vector<DialogButton> buttons;
};

// Places everything from the top down, and the y steps repeat the terms of h. The fixed parts add
// up to 488, so two prompt lines of 24 give a panel 536 high that starts at 132. A long prompt
// cannot push the top above 10.
IntegerLayout integer_layout(DialogKit& kit, std::string_view prompt) {
  IntegerLayout l;
  l.lines = kit.wrap(prompt, kBody, 380);
  l.skip = kit.line_skip(kBody);
  // Four rows of 56 with three gaps of 10, 254 in all; the buttons below therefore step by 66 down
  // and, being 110 wide, by 120 across.
  const float keypad_h = 4 * 56 + 3 * 10;
  const float h = 30 + l.skip * float(l.lines.size()) + 18 + 60 + 20 + keypad_h + 22 + 56 + 28;
  l.panel = {80, std::max(10.f, 400 - h / 2), 440, h};
  float y = l.panel.y + 30 + l.skip * float(l.lines.size()) + 18;
  l.field = {l.panel.x + 40, y, l.panel.w - 80, 60};
  y += 60 + 20;
  const char* labels[12] = {"1", "2",           "3", "4", "5", "6", "7", "8", "9", "\xe2\x88\x92",
                            "0", "\xe2\x86\x90"};
  // Runs parallel to labels: the same index gives a key's face and what it types, so reorder both
  // together.
  const int ids[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, kSign, 0, kRubOut};
  for (int i = 0; i < 12; ++i)
    l.buttons.push_back({{l.panel.x + 45 + float(i % 3) * 120, y + float(i / 3) * 66, 110, 56},
                         labels[i],
                         ids[i],
                         false});
  y += keypad_h + 22;
  l.buttons.push_back({{l.panel.x + 45, y, 170, 56}, "Cancel", kCancel, false});
  l.buttons.push_back({{l.panel.x + 225, y, 170, 56}, "OK", kOk, true});
  return l;
}

void draw_integer(DialogKit& kit, const IntegerLayout& l, const NumberEntry& entry, int hot,
                  bool caret) {
  kit.panel(l.panel);
  float y = l.panel.y + 30;
  for (const auto& line : l.lines) {
    kit.label(line, kBody, kInk, l.panel.x + 30, y, false, 380);
    y += l.skip;
  }
  const SDL_FRect& f = l.field;
  kit.fill_rounded({f.x - 2, f.y - 2, f.w + 4, f.h + 4}, 14, kPanelEdge);
  kit.fill_rounded(f, 12, kWhite);
  SdlRenderer& r = kit.renderer();
  // The default is drawn paler until it is edited, to show that typing will replace it.
  const TextTexture t = r.text().line_sized(
      entry.text(), 30, entry.fresh() ? Colour{86, 104, 92} : Colour{34, 51, 40}, true);
  // An empty entry may give no texture; its width then counts as 0. The number is right-aligned,
  // so it grows to the left and the caret can stay at a fixed place.
  const float tw = t.texture ? t.w : 0;
  const float th = kit.line_skip(30, true);
  r.draw_line(t, f.x + f.w - 18 - tw, f.y + (f.h - th) / 2, 1);
  if (caret) {
    SDL_SetRenderDrawColor(r.sdl(), kPanelEdge.r, kPanelEdge.g, kPanelEdge.b, 255);
    const SDL_FRect bar{f.x + f.w - 14, f.y + 12, 3, f.h - 24};
    SDL_RenderFillRectF(r.sdl(), &bar);
  }
  for (const auto& b : l.buttons) {
    // Works on a copy, since the layout is const and OK must regain its highlight once the entry
    // is valid again.
    DialogButton shown = b;
    if (b.id == kOk && !entry.valid()) shown.primary = false;
    kit.button(shown, hot == b.id);
  }
}

// One event of the open prompt; true when the prompt is done (`result` set when answered).
bool integer_event(const SDL_Event& ev, const IntegerLayout& l, NumberEntry& entry,
                   ButtonPress& press, std::optional<double>& result) {
  // Returning false keeps the prompt open, so Enter or OK on an empty field or a lone minus does
  // nothing.
  auto confirm = [&] {
    if (!entry.valid()) return false;
    result = entry.value();
    return true;
  };
  if (ev.type == SDL_TEXTINPUT) {
    // Digits and the minus are taken from text events alone; handling them at key-down as well
    // would type them twice. Characters of several UTF-8 bytes hold no ASCII bytes, so going byte
    // by byte skips them whole.
    for (const char* c = ev.text.text; *c; ++c) {
      if (*c >= '0' && *c <= '9') entry.type(*c - '0');
      if (*c == '-') entry.type(kSign);
    }
    return false;
  }
  if (ev.type == SDL_KEYDOWN) {
    const SDL_Keycode k = ev.key.keysym.sym;
    if (k == SDLK_BACKSPACE) entry.type(kRubOut);
    // Done with result left unset, which the caller gets as no answer; the Cancel button ends the
    // same way.
    if (k == SDLK_ESCAPE) return true;
    return is_enter(k) && confirm();
  }
  const int id = press.handle(ev, l.buttons);
  if (id == kCancel) return true;
  if (id == kOk) return confirm();
  // Keypad ids are the very ids that type() takes, so a digit, the sign and rub out need no
  // translation.
  if (id >= 0) entry.type(id);
  return false;
}

// --- A message: shrunk to fit, scrolled when even that is not enough. ---

struct MessageLayout {
  int size = 19;
  std::vector<std::string> lines;
  float skip = 0;
  // content is the height of all lines, body the part of it that shows; they are equal when the
  // message fits, and max_scroll is then 0.
  float body = 0, content = 0;
  SDL_FRect panel{}, view{};
  std::vector<DialogButton> buttons;
  float max_scroll() const { return std::max(0.f, content - body); }
};

MessageLayout message_layout(DialogKit& kit, std::string_view text) {
  const float width = 490;
  // The screen height less a margin of 24 above and below, the padding, and the OK button: 600
  // remain for text.
  const float max_body = 800 - 2 * 24 - 36 - 30 - 56 - 30;
  MessageLayout m;
  // Wraps again at each smaller size, as smaller type also puts more words on a line. At 19, 30
  // lines of 24 need 720 and do not fit, so 18 is tried; 13 is taken even if too tall, and the
  // rest is scrolled.
  for (;; --m.size) {
    m.lines = kit.wrap(text, m.size, width);
    // A message that starts with a line break does not need a blank first line on screen.
    while (!m.lines.empty() && m.lines.front().empty()) m.lines.erase(m.lines.begin());
    while (!m.lines.empty() && m.lines.back().empty()) m.lines.pop_back();
    m.skip = kit.line_skip(m.size);
    if (m.skip * float(m.lines.size()) <= max_body || m.size <= 13) break;
  }
  m.content = m.skip * float(m.lines.size());
  m.body = std::min(max_body, m.content);
  // The panel takes the width of the widest line; the lines stay left-aligned as a block.
  float widest = 0;
  for (const auto& l : m.lines) widest = std::max(widest, kit.width(l, m.size));
  // A widest line of 200 gives the minimum of 320 with side margins of 60; one of 490 gives the
  // maximum of 540 with margins of 25.
  const float pw = std::clamp(widest + 60, 320.f, 540.f);
  const float h = 36 + m.body + 30 + 56 + 30;
  m.panel = {300 - pw / 2, 400 - h / 2, pw, h};
  m.view = {m.panel.x + std::max(25.f, (pw - widest) / 2), m.panel.y + 36,
            std::min(width, widest + 2), m.body};
  m.buttons = {
      {{m.panel.x + m.panel.w / 2 - 90, m.panel.y + m.panel.h - 30 - 56, 180, 56}, "OK", 1, true}};
  return m;
}

void draw_message(DialogKit& kit, const MessageLayout& m, float scroll, int hot) {
  kit.panel(m.panel);
  SDL_Renderer* r = kit.renderer().sdl();
  const SDL_FRect& v = m.view;
  // Cuts off lines that are partly scrolled out of the view. The clip must be lifted again before
  // the scroll bar and the button, which lie outside it.
  const SDL_Rect clip{int(v.x), int(v.y), int(v.w + 10), int(v.h)};
  SDL_RenderSetClipRect(r, &clip);
  float y = v.y - scroll;
  for (const auto& l : m.lines) {
    if (y + m.skip >= v.y && y <= v.y + v.h) kit.label(l, m.size, kInk, v.x, y);
    y += m.skip;
  }
  SDL_RenderSetClipRect(r, nullptr);
  if (m.max_scroll() > 0) {
    // The thumb is to the track as the visible part is to the whole: a body of 600 and content of
    // 1200 give 300. Halfway down, its top is 150 below the track's. The minimum of 30 keeps it
    // easy to see in very long messages.
    const float bar_h = std::max(30.f, m.body * m.body / m.content);
    const float bar_y = v.y + (m.body - bar_h) * (scroll / m.max_scroll());
    kit.fill_rounded({m.panel.x + m.panel.w - 14, v.y, 6, m.body}, 3,
                     SDL_Color{220, 230, 224, 255});
    kit.fill_rounded({m.panel.x + m.panel.w - 14, bar_y, 6, bar_h}, 3, kPanelEdge);
  }
  for (const auto& b : m.buttons) kit.button(b, hot == b.id);
}

// Scrolling by keys, wheel and dragging the text.
struct MessageScroll {
  // Refers to the caller's layout, which must outlive this object.
  const MessageLayout& m;
  float at = 0;
  bool dragging = false;
  float drag_y = 0, drag_from = 0;

  void by(float d) { at = std::clamp(at + d, 0.f, m.max_scroll()); }
  // True when the event closes the message.
  bool key(SDL_Keycode k) {
    switch (k) {
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
      case SDLK_ESCAPE:
      case SDLK_SPACE:
        return true;
      case SDLK_UP:
        by(-m.skip);
        break;
      case SDLK_DOWN:
        by(m.skip);
        break;
      case SDLK_PAGEUP:
        by(-m.body * 0.9f);
        break;
      case SDLK_PAGEDOWN:
        by(m.body * 0.9f);
        break;
      default:
        break;
    }
    return false;
  }
  void pointer(const SDL_Event& ev) {
    // SDL counts a turn away from the user as positive, so it is negated to move towards the top,
    // two lines a notch.
    if (ev.type == SDL_MOUSEWHEEL) by(-float(ev.wheel.y) * m.skip * 2);
    if (ev.type == SDL_MOUSEBUTTONDOWN && inside(m.view, float(ev.button.x), float(ev.button.y))) {
      dragging = true;
      drag_y = float(ev.button.y);
      // A drag is measured from where it began rather than added up per event. Pressed at y 300
      // with the scroll at 50 and moved to 260, it gives 90.
      drag_from = at;
    }
    if (ev.type == SDL_MOUSEBUTTONUP) dragging = false;
    if (ev.type == SDL_MOUSEMOTION && dragging)
      at = std::clamp(drag_from - (float(ev.motion.y) - drag_y), 0.f, m.max_scroll());
  }
};

}  // namespace

// --- Yes or no. ---

bool SdlDialogs::ask_yes_no(std::string_view question, const QuestionWording& wording) {
  constexpr int kDetail = 17;
  constexpr SDL_Color kWarn{176, 52, 40, 255};
  const auto lines = kit_.wrap(question, kBody, 410);
  const auto detail =
      wording.detail.empty() ? std::vector<std::string>{} : kit_.wrap(wording.detail, kDetail, 410);
  const float skip = kit_.line_skip(kBody);
  const float detail_skip = kit_.line_skip(kDetail);
  // Includes the gap of 10 that draw adds before the detail; without a detail both are 0.
  const float detail_h = detail.empty() ? 0.f : 10 + detail_skip * float(detail.size());
  const float h = 40 + skip * float(lines.size()) + detail_h + 34 + 58 + 34;
  const SDL_FRect panel{60, 400 - h / 2, 480, h};
  const float by = panel.y + panel.h - 34 - 58;
  // No, the safe answer, is the highlighted default that Enter gives.
  const std::vector<DialogButton> buttons = {
      {{panel.x + 40, by, 180, 58}, std::string(wording.no), 0, true},
      {{panel.x + 260, by, 180, 58}, std::string(wording.yes), 1, false}};
  ButtonPress press;
  auto draw = [&] {
    kit_.panel(panel);
    float y = panel.y + 40;
    for (const auto& l : lines) {
      kit_.label(l, kBody, kInk, panel.x + 35, y, false, 410);
      y += skip;
    }
    y += detail.empty() ? 0.f : 10.f;
    for (const auto& l : detail) {
      kit_.label(l, kDetail, kWarn, panel.x + 35, y, false, 410);
      y += detail_skip;
    }
    for (const auto& b : buttons) kit_.button(b, press.hot == b.id);
  };
  bool yes = false;
  if (kit_.scripted()) {
    // No queued answer, or one of another kind, counts as No.
    const auto a = kit_.take_answer();
    yes = a && a->kind == DialogAnswer::Kind::yes;
    // Lights up the chosen button in the scripted picture, where no pointer does it.
    press.hot = yes ? 1 : 0;
    kit_.show_scripted("yes_no", draw);
    return yes;
  }
  kit_.modal(draw, [&](const SDL_Event& ev) {
    if (ev.type == SDL_KEYDOWN) {
      const auto k = ev.key.keysym.sym;
      // The comma sets yes first and then returns true to close the dialog; the returns below work
      // the same way.
      if (k == SDLK_y) return yes = true, true;
      if (is_enter(k)) return yes = false, true;
      if (k == SDLK_n || k == SDLK_ESCAPE) return yes = false, true;
    }
    const int id = press.handle(ev, buttons);
    if (id >= 0) return yes = id == 1, true;
    return false;
  });
  return yes;
}

// --- A whole number, from the keyboard or the on-screen keypad. ---

std::optional<double> SdlDialogs::ask_integer(std::string_view prompt, double default_answer) {
  const IntegerLayout layout = integer_layout(kit_, prompt);
  NumberEntry entry(default_answer);
  ButtonPress press;
  const Uint32 opened = SDL_GetTicks();
  auto draw = [&] {
    // Shown and hidden for 500 ms in turn, starting shown: at 700 ms it is off, at 1200 ms on
    // again. The unsigned difference stays right when the tick counter wraps.
    const bool caret = ((SDL_GetTicks() - opened) / 500) % 2 == 0;
    draw_integer(kit_, layout, entry, press.hot, caret);
  };
  std::optional<double> result;
  if (kit_.scripted()) {
    const auto a = kit_.take_answer();
    if (a && a->kind == DialogAnswer::Kind::number) {
      result = a->number;
      // Set before drawing, so that the scripted picture shows the answer and not the default.
      entry.set(a->number);
    }
    kit_.show_scripted("integer", draw);
    return result;
  }
  // The typed digits arrive as SDL text events, which need text input switched on; it is switched
  // off once the dialog ends.
  SDL_StartTextInput();
  kit_.modal(draw,
             [&](const SDL_Event& ev) { return integer_event(ev, layout, entry, press, result); });
  SDL_StopTextInput();
  return result;
}

void SdlDialogs::message(std::string_view text) {
  const MessageLayout layout = message_layout(kit_, text);
  MessageScroll scroll{layout};
  ButtonPress press;
  auto draw = [&] { draw_message(kit_, layout, scroll.at, press.hot); };
  if (kit_.scripted()) {
    // A message has no result, but it still uses up its place in the queue of answers.
    kit_.take_answer();
    kit_.show_scripted("message", draw);
    return;
  }
  kit_.modal(draw, [&](const SDL_Event& ev) {
    if (ev.type == SDL_KEYDOWN) return scroll.key(ev.key.keysym.sym);
    // Pointer events go to both the text and the OK button, while keys have been dealt with above
    // and never reach the button.
    scroll.pointer(ev);
    return press.handle(ev, layout.buttons) == 1;
  });
}

// --- The leaderboard view: the boards, best first, closed by a press. ---

void SdlDialogs::show_leaderboard(const LocalLeaderboard& leaderboard,
                                  const std::vector<BoardShown>& boards, const std::string& note) {
  constexpr size_t kRows = 6;
  float content = 100 + 40;
  // Must match what draw uses for a board: 42 for the title, 26 a row and 16 below. An empty board
  // counts one row for its notice, and long ones stop at six. Boards with 0 and 9 entries take 84
  // and 214, which makes the panel 458 high.
  for (const auto& s : boards)
    content += 42 + 16 + 26 * float(std::clamp<size_t>(leaderboard.board(s.id).size(), 1, kRows));
  const float ph = std::min(720.f, content + 20);
  const SDL_FRect panel{40, 400 - ph / 2, 520, ph};
  auto draw = [&] {
    kit_.panel(panel);
    kit_.label("Leaderboards", 28, kPanelEdge, panel.x, panel.y + 22, true, panel.w);
    const std::string who = !note.empty()             ? note
                            : leaderboard.logged_in() ? "Player: " + leaderboard.player()
                                                      : "Not logged in";
    kit_.label(who, 16, kSoftInk, panel.x, panel.y + 62, false, panel.w);
    float y = panel.y + 100;
    for (const auto& s : boards) {
      kit_.fill_rounded({panel.x + 24, y, panel.w - 48, 34}, 10, SDL_Color{226, 240, 231, 255});
      kit_.label(s.title, 20, kPanelEdge, panel.x + 40, y + 5, true);
      y += 42;
      const auto& entries = leaderboard.board(s.id);
      if (entries.empty()) {
        kit_.label("No scores yet", 17, kSoftInk, panel.x + 60, y);
        y += 26;
      }
      for (size_t i = 0; i < entries.size() && i < kRows; ++i) {
        kit_.label(std::to_string(i + 1) + ".", 17, kSoftInk, panel.x + 50, y);
        kit_.label(number_text(entries[i].value), 17, kInk, panel.x + 90, y, true);
        kit_.label(entries[i].date, 17, kSoftInk, panel.x + 300, y);
        y += 26;
      }
      y += 16;
    }
    kit_.label("Press anywhere to close", 15, kSoftInk, panel.x, panel.y + panel.h - 36, false,
               panel.w);
  };
  if (kit_.scripted()) {
    kit_.show_scripted("leaderboard", draw);
    return;
  }
  // A release counts only after a press seen here, so letting go of the press that opened the view
  // does not close it.
  bool down = false;
  kit_.modal(draw, [&](const SDL_Event& ev) {
    if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_FINGERDOWN) down = true;
    if ((ev.type == SDL_MOUSEBUTTONUP || ev.type == SDL_FINGERUP) && down) return true;
    return ev.type == SDL_KEYDOWN;
  });
}

// One board of the server a page: the top ten, then the rows around the player. A press turns
// the page; the last page closes the view.
bool SdlDialogs::show_shared(const BoardClient& client, const std::vector<BoardShown>& boards,
                             const std::function<std::string(int)>& name_text) {
  struct Page {
    std::string title;
    SharedBoard rows;
  };
  // The boards are copied before anything is drawn. If one is missing, the call returns false with
  // nothing shown, and the caller can show something else.
  std::vector<Page> pages;
  for (const auto& s : boards) {
    auto b = client.board(s.id);
    if (!b) return false;
    pages.push_back({s.title, *b});
  }
  if (pages.empty()) return false;
  std::size_t page = 0;
  const SDL_FRect panel{40, 60, 520, 680};
  auto draw = [&] {
    kit_.panel(panel);
    kit_.label("Shared leaderboard", 28, kPanelEdge, panel.x, panel.y + 22, true, panel.w);
    kit_.label(pages[page].title + "  (" + std::to_string(page + 1) + " / " +
                   std::to_string(pages.size()) + ")   online",
               17, kSoftInk, panel.x, panel.y + 62, false, panel.w);
    float y = panel.y + 100;
    auto row = [&](const SharedRow& r) {
      if (r.me)
        kit_.fill_rounded({panel.x + 24, y - 2, panel.w - 48, 25}, 8,
                          SDL_Color{226, 240, 231, 255});
      const std::string name = name_text ? name_text(r.name_id) : "";
      kit_.label(std::to_string(r.rank) + ".", 17, kSoftInk, panel.x + 40, y);
      kit_.label(name + " " + r.tag, 17, r.me ? kPanelEdge : kInk, panel.x + 110, y, r.me);
      kit_.label(number_text(double(r.score)), 17, kInk, panel.x + 390, y, true);
      y += 26;
    };
    const auto& b = pages[page].rows;
    if (b.top.empty()) kit_.label("No scores yet", 17, kSoftInk, panel.x + 60, y);
    bool me_shown = false;
    // Draws the row first, then notes whether the player was among the top rows.
    for (const auto& r : b.top) row(r), me_shown = me_shown || r.me;
    // The neighbours are added only if the player is not in the top rows, and ranks already listed
    // are skipped: after a top ten, neighbours ranked 9 to 13 add just 11 to 13.
    if (!me_shown && !b.around.empty()) {
      kit_.label("...", 17, kSoftInk, panel.x + 40, y - 6);
      y += 20;
      for (const auto& r : b.around)
        if (r.rank > std::int64_t(b.top.size())) row(r);
    }
    kit_.label(page + 1 < pages.size() ? "Press for the next board" : "Press anywhere to close", 15,
               kSoftInk, panel.x, panel.y + panel.h - 36, false, panel.w);
  };
  if (kit_.scripted()) {
    kit_.show_scripted("leaderboard", draw);
    return true;
  }
  bool down = false;
  kit_.modal(draw, [&](const SDL_Event& ev) {
    if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_FINGERDOWN) down = true;
    const bool pressed = (ev.type == SDL_MOUSEBUTTONUP || ev.type == SDL_FINGERUP) && down;
    if (!pressed && ev.type != SDL_KEYDOWN) return false;
    // Cleared so that the next page needs a press of its own.
    down = false;
    // With two pages the first press moves to index 1 and stays open; the second makes it 2 and
    // ends the view.
    return ++page >= pages.size();
  });
  return true;
}

}  // namespace virus
