/*
 * Chooses the painted background of a screen and lists image names for three moments: when a
 * screen opens, later while it runs, and right now. image_for is the one table of backdrops, used
 * both by the entity as it is created and by screen_images, so the two agree on a screen's
 * backdrop.
 */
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
  // A screen that has no backdrop and is not the game room leaves the entity with the image it
  // already had.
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
    // A placement whose kind is not registered is passed over, and so is a kind without an image
    // below.
    if (kind == kNoKind) continue;
    const std::string& name = kinds.image(kind);
    // A linear search rather than a set keeps the order of first appearance, with the backdrop in
    // front.
    if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

std::vector<std::string> screen_later_images(const ImageCatalog& images, RoomId room) {
  // The outbreak's own ground is its first frame's and is left out: large, and one per country.
  static const std::vector<std::string_view> outbreak = {
      "s_human",         "s_b_spread",   "s_acid",  "s_v",         "s_target",
      "s_dead",          "s_said",       "s_dna",   "s_super_dna", "s_infected_ring",
      "s_infected_mark", "s_jump_flash", "s_speed", "s_stall",     "s_hud",
      "s_toast",         "s_timer"};
  std::vector<std::string> out;
  if (room != room_game) return out;
  for (ImageId id = 0; id < images.count(); ++id) {
    if (!images.has_file(id)) continue;
    const std::string& name = images.name(id);
    for (std::string_view family : outbreak) {
      // A name belongs to a family if it equals it or goes on with '_': `s_dead_2` counts for
      // `s_dead`, `s_deadline` would not. The size test comes first so that the index below stays
      // inside the name.
      if (name.size() < family.size() || name.compare(0, family.size(), family) != 0) continue;
      if (name.size() == family.size() || name[family.size()] == '_') {
        out.push_back(name);
        // One match is enough; stopping here keeps a name from being listed twice.
        break;
      }
    }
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
