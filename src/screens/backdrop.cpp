#include "screens/backdrop.h"

#include <algorithm>

namespace virus {

const char* ScreenBackdrop::image_for(RoomId room) {
  switch (room) {
    case room_menu:
      return "s_bg_menu";
    case room_county:
      return "s_bg_county";
    case room_ach:
      return "s_bg_ach";
    case room_help:
      return "s_bg_help";
    case room_win:
      return "s_bg_win";
    case room_lost:
      return "s_bg_lost";
    case room_secret:
      return "s_bg_secret";
    case room_lvl_15:
    case room_lvl_30:
    case room_lvl_60:
    case room_lvl_180:
      return "s_bg_lvl";
    default:
      return nullptr;
  }
}

void ScreenBackdrop::on_create() {
  set_depth(1000000);
  if (const char* image = image_for(room()))
    set_image(image);
  else if (room() == room_game)
    set_image(kNoImage);  // the outbreak draws its own ground
}

std::vector<std::string> screen_images(const World& world, RoomId room) {
  std::vector<std::string> out;
  if (const char* backdrop = ScreenBackdrop::image_for(room)) out.emplace_back(backdrop);
  for (const Placement& p : world.layout(room)) {
    const KindRegistry& kinds = KindRegistry::instance();
    const KindId kind = kinds.find(p.kind);
    if (kind == kNoKind) continue;
    const std::string& name = kinds.image(kind);
    if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

std::vector<std::string> shown_images(const World& world) {
  std::vector<std::string> out;
  for (const Entity* e : world.live())
    if (e->image() != kNoImage && std::find(out.begin(), out.end(), e->image_name()) == out.end())
      out.push_back(e->image_name());
  return out;
}

}  // namespace virus
