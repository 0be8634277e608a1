#include "screens/results.h"

#include <memory>

namespace virus {

namespace {
struct Banner {
  Room room;
  const char* en;
  const char* ru;
};

constexpr Banner kBanners[] = {
    {room_win, "s_win_en", "s_win_ru"},
    {room_lost, "s_lost_en", "s_lost_ru"},
    {room_lvl_15, "s_title_climate_en", "s_title_climate_ru"},
    {room_lvl_30, "s_title_colour_en", "s_title_colour_ru"},
    {room_lvl_60, "s_title_nation_en", "s_title_nation_ru"},
    {room_lvl_180, "s_title_type_en", "s_title_type_ru"},
};
}  // namespace

void ResultBanner::on_step() {
  const Banner* b = nullptr;
  for (const Banner& k : kBanners)
    if (k.room == room()) b = &k;
  if (!b) return;  // a screen without a banner shows none
  // Any language but the two keeps the image; one that has none yet starts in English.
  const double lang = gs().lang;
  if (lang != 1 && lang != 2 && image() == kNoImage)
    set_image(b->en);
  else
    set_language_image(b->en, b->ru);
}

void install_results() {
  auto& kinds = KindRegistry::instance();
  kinds.add<ResultBanner>("o_result");
  kinds.add("o_title", [] { return std::make_unique<ResultBanner>(); });
}

}  // namespace virus
