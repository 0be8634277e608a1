/*
 * Registers four HUD pictures as kinds that share the HudIcon class and differ in name and sprite.
 */
#include "outbreak/hud_icons.h"

#include <memory>

namespace virus {

void install_hud_icons() {
  auto& kinds = KindRegistry::instance();
  for (const char* what : {"toxic", "vaccine", "dead", "clock"})
    kinds.add(
        std::string("o_hud_") + what, [] { return std::make_unique<HudIcon>(); },
        std::string("s_hud_") + what);
}

}  // namespace virus
