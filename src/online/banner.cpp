#include "online/banner.h"

namespace virus {

void AdBanner::on_create() {
  shown_ = gs().lvl >= kBannerLevel;
  if (shown_) world().ads().add_banner(game().settings.ad_unit_id, kBannerSizeCode, 0, 0);
  guard_.close_for(*this, kBannerTapFrames);
  set_depth(-900);  // over the menu, under the new player's hint
}

bool AdBanner::showing() const {
  // Elsewhere the controller takes the banner away in the same frame.
  return shown_ && room() == room_menu;
}

void AdBanner::on_step() {
  const Input& in = world().input();
  if (!showing() || !in.held || !guard_.open()) return;
  if (in.x < 0 || in.x >= kBannerW || in.y < 0 || in.y >= kBannerH) return;
  world().browser().open(game().settings.developer_page_url);
  guard_.close_for(*this, kBannerTapFrames);
}

void AdBanner::on_draw(Renderer& renderer) {
  if (!showing()) return;
  const ImageId image =
      world().images().id(gs().lang == 2 ? "s_house_banner_ru" : "s_house_banner");
  renderer.draw_image(image, kBannerW / 2, kBannerH / 2, 1, 0, 1, 1);
}

}  // namespace virus
