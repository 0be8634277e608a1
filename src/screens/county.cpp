#include "screens/county.h"

#include <array>
#include <cmath>
#include <memory>

#include "core/countries.h"
#include "screens/captions.h"

namespace virus {

namespace {
// The card kinds o_state_1 .. o_state_15 (kind ids are process-wide).
std::array<KindId, kCountryCount + 1> state_kinds{};

void draw_county(Game& game, Renderer& r) {
  if (game.room() != room_county) return;
  const GameState& s = game.state;
  using namespace county_screen;

  // 1. The DNA chance; corpses drop none at level 200.
  r.draw_text(dna_chance_text(s), Font::f_1, s.lvl >= 200 ? colours::red : colours::black, kChanceX,
              kChanceY);

  // 2. The selected country's development, land and people, each named above or beside it.
  const bool ru = s.lang == 2;
  r.draw_text(ru ? "Развитие" : "Development", Font::f_2, colours::gray, kDevX - 30, kLegendY);
  r.draw_text(ru ? "Территория" : "Land", Font::f_2, colours::gray, kLandX - 30, kLegendY);
  r.draw_text(ru ? "люди" : "people", Font::f_2, colours::gray, kPeopleLabelX, kPopY + 5);
  r.draw_text("[" + number_text(s.dev) + "]", Font::f_1, colours::black, kDevX, kDevY);
  r.draw_text("[" + number_text(s.land) + "]", Font::f_1, colours::black, kLandX, kDevY);
  if (find_country(s.county))
    r.draw_text(number_text(s.county_pop[static_cast<size_t>(s.county)]) + " / 1000", Font::f_1,
                colours::black, kDevX, kPopY);

  // 3. Under every card, locked or not, the people left: white from the right, red as they die;
  // under the bar the country's name, or for a locked card the level at which it opens.
  for (int n = 1; n <= kCountryCount; ++n) {
    game.world.for_each(state_kinds[static_cast<size_t>(n)], [&](Entity& card) {
      const std::string name = card_caption(s, n);
      const bool locked = s.lvl < country(n).unlock_level;
      r.draw_text(name, Font::f_2, locked ? colours::gray : colours::black,
                  card.x - text_width(name, Font::f_2) / 2, card.y + kNameGap);
      Bar bar;
      bar.amount = s.county_pop[static_cast<size_t>(n)] / 1000 * 100;
      bar.x = card.x - kBarW / 2;
      bar.y = card.y + kBarGap;
      bar.w = kBarW;
      bar.h = kBarH;
      bar.back = colours::red;
      bar.colour_0 = bar.colour_100 = colours::white;
      bar.fill_from_right = true;
      r.draw_bar(bar);
    });
  }
}
}  // namespace

std::string card_caption(const GameState& s, int n) {
  const int unlock = country(n).unlock_level;
  if (s.lvl < unlock) return (s.lang == 2 ? "С уровня " : "From level ") + std::to_string(unlock);
  return std::string(country_title(n, s.lang));
}

std::string dna_chance_text(const GameState& s) {
  if (s.lvl >= 200) return "0%";
  const double threshold = s.c == 1 ? 80 : 90;
  return number_text(std::round(100 - (threshold + s.lvl / 2 - s.dev * 50))) + "%";
}

void CountryCard::on_step() {
  const GameState& s = gs();
  alpha = s.county == n_ ? 1 : 0.5;
  const int unlock = country(n_).unlock_level;
  // Country 3 has no lock and keeps the image it was made with.
  if (unlock == 0) return;
  if (s.lvl < unlock)
    set_image("s_state_lvl_" + std::to_string(unlock));
  else
    set_image("s_state_" + std::to_string(n_));
}

void CountryCard::on_press() {
  if (gs().lvl >= country(n_).unlock_level) gs().county = n_;
}

void CountryResetButton::on_press() {
  // The question comes first, whether or not the guard is open.
  const bool yes = world().dialogs().ask_yes_no("Reset county's stats?",
                                                reset_wording(ResetQuestion::countries, gs().lang));
  if (!yes || !guard.open()) return;
  world().audio().play("sound_ok");
  reset_countries(gs());
  guard.close_for(*this, kGuardFrames);
}

void install_county(Game& game) {
  auto& kinds = KindRegistry::instance();
  for (int n = 1; n <= kCountryCount; ++n) {
    const std::string id = std::to_string(n);
    state_kinds[static_cast<size_t>(n)] = kinds.add(
        "o_state_" + id, [n] { return std::make_unique<CountryCard>(n); }, "s_state_" + id);
  }
  kinds.add<CountryResetButton>("o_re_state", "s_re_state");
  kinds.add<DnaChanceIcon>("o_dna_chance", "s_dna");
  game.hooks.drawers.push_back(draw_county);
}

}  // namespace virus
