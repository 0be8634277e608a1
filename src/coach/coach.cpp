#include "coach/coach.h"

#include <algorithm>

#include "outbreak/agents.h"
#include "outbreak/hud.h"
#include "progression/dna.h"

namespace virus {

namespace {

struct TipText {
  Tip tip;
  std::string_view name;
  std::array<std::string_view, 3> en, ru;  // lines; an empty one ends the tip
};

// What to do, and why, in the game's words. The vaccine ends an outbreak that part of the crowd
// outlives: a first virus is beaten by the humans its splashes miss (Reduction) and by the time
// the infected take to pass it on (Spread), far more than by how fast they die (Damage).
constexpr TipText kTexts[] = {
    {Tip::dna,
     "dna",
     {"DNA! Tap it before the outbreak ends:", "each one is a level and a point to spend."},
     {"ДНК! Нажмите на неё, пока идёт вспышка:", "это уровень и очко для вашего вируса."}},
    {Tip::blob,
     "blob",
     {"Tap the blob: it bursts at once, and its", "splash infects everyone it touches."},
     {"Нажмите на каплю: она лопнет сразу,", "и брызги заразят всех, кого коснутся."}},
    {Tip::vaccine,
     "vaccine",
     {"The vaccine is past half: at 100% you lose.", "Burst blobs, take DNA while you can."},
     {"Вакцина готова наполовину: на 100%", "вспышка проиграна. Берите ДНК скорее."}},
    {Tip::lost,
     "lost",
     {"The vaccine came first. Take every DNA,",
      "then in the menu buy Reduction and Spread:", "the virus then reaches the whole crowd."},
     {"Вакцина успела первой. Собирайте ДНК,", "а в меню берите Силу и Спред: вирус",
      "дойдёт до всей толпы."}},
    {Tip::points,
     "points",
     {"You have DNA points: tap + by Reduction", "and Spread in turn. The crowd then",
      "catches the virus surely and soon."},
     {"У вас есть очки ДНК: нажимайте + у", "Силы и Спреда по очереди: толпа",
      "заразится вернее и быстрее."}},
};

const TipText& text_of(Tip tip) {
  return kTexts[static_cast<size_t>(tip)];
}

constexpr double kLineH = 26;
constexpr double kPad = 8;
constexpr double kPanelX = 16;
constexpr double kPanelW = kScreenWidth - 2 * kPanelX;
constexpr Colour kPanelBack{255, 248, 214};
constexpr Colour kTextColour{40, 32, 56};

// On the outbreak screen: under the vaccine bar, or above Quit and the speed toggle.
constexpr double kGameTop = hud::kVaccineBarY + hud::kBarH + 6;
constexpr double kGameBottom = 728;
// On the menu, over the logo; on a lost outbreak's screen, over its picture under the summary.
constexpr double kMenuTop = 150;
constexpr double kLostTop = 600;

KindId dna_kind() {
  return kind_of<DnaPickup>();
}
KindId blob_kind() {
  return kind_of<SpreadBubble>();
}

// The first blob that has waited long for a tap, or nullptr.
const Entity* waiting_blob(const World& world) {
  const Entity* found = nullptr;
  world.for_each(blob_kind(), [&](const Entity& e) {
    if (!found && e.timer_armed(0) && e.timer_left(0) <= Coach::kBlobWaitingLeft) found = &e;
  });
  return found;
}

}  // namespace

std::string_view tip_name(Tip tip) {
  return text_of(tip).name;
}

std::optional<Tip> tip_named(std::string_view name) {
  for (const TipText& t : kTexts)
    if (t.name == name) return t.tip;
  return std::nullopt;
}

std::vector<std::string_view> tip_lines(Tip tip, double lang) {
  std::vector<std::string_view> out;
  if (lang != 1 && lang != 2) return out;
  for (std::string_view line : lang == 1 ? text_of(tip).en : text_of(tip).ru)
    if (!line.empty()) out.push_back(line);
  return out;
}

void Coach::set_on(bool on) {
  memory_.on = on;
  if (!on) showing_.reset();
}

bool Coach::due(const Game& game, Tip tip) const {
  const World& world = game.world;
  const GameState& s = game.state;
  switch (tip) {
    case Tip::dna:
      return game.room() == room_game && world.count(dna_kind()) > 0;
    case Tip::blob:
      return game.room() == room_game && waiting_blob(world) != nullptr;
    case Tip::vaccine:
      return game.room() == room_game && s.antidote >= 50 && s.antidote < 100;
    case Tip::lost:
      return game.room() == room_lost;
    case Tip::points:
      return game.room() == room_menu && s.free > 0;
  }
  return false;
}

TipPanel Coach::place(const Game& game, Tip tip) const {
  const double height =
      static_cast<double>(tip_lines(tip, game.state.lang).size()) * kLineH + 2 * kPad;
  const double bottom_top = kGameBottom - height;
  // Away from what the tip talks about: the half of the screen it is not on.
  auto away_from = [&](const Entity* e) {
    return TipPanel{e && e->y < kScreenHeight / 2.0 ? bottom_top : kGameTop, height};
  };
  switch (tip) {
    case Tip::dna:
      return away_from(game.world.nth(dna_kind(), 0));
    case Tip::blob:
      return away_from(waiting_blob(game.world));
    case Tip::vaccine:  // the vaccine's read-out and bar are at the top
      return {bottom_top, height};
    case Tip::lost:
      return {kLostTop, height};
    case Tip::points:
      return {kMenuTop, height};
  }
  return {kGameTop, height};
}

void Coach::frame(const Game& game, Renderer& r) {
  if (!memory_.on) return;
  const std::uint64_t now = game.world.frame();
  if (showing_ && (now - since_ >= kShowFrames || !due(game, *showing_))) showing_.reset();
  // A new tip waits while an award's card is up: the two would cover each other.
  const bool worded = game.state.lang == 1 || game.state.lang == 2;
  if (!showing_ && worded && game.look.notices.empty()) {
    for (Tip tip : kTips) {
      if (memory_.shown.count(std::string(tip_name(tip))) || !due(game, tip)) continue;
      showing_ = tip;
      since_ = now;
      panel_ = place(game, tip);
      memory_.shown.insert(std::string(tip_name(tip)));
      if (on_shown) on_shown(tip);
      break;
    }
  }
  if (!showing_) return;
  const std::vector<std::string_view> lines = tip_lines(*showing_, game.state.lang);
  if (lines.empty()) return;  // the language changed under it
  Bar back;
  back.x = kPanelX;
  back.y = panel_.top;
  back.w = kPanelW;
  back.h = panel_.height;
  back.back = kPanelBack;
  r.draw_bar(back);
  const Font font = game.state.lang == 2 ? Font::f_1ru : Font::f_1;
  double y = panel_.top + kPad;
  for (std::string_view line : lines) {
    r.draw_text(line, font, kTextColour, kPanelX + 12, y);
    y += kLineH;
  }
}

void install_coach(Game& game, std::shared_ptr<Coach> coach) {
  game.hooks.overlays.push_back(
      [coach = std::move(coach)](Game& g, Renderer& r) { coach->frame(g, r); });
}

}  // namespace virus
