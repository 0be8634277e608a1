/*
 * Registers five kinds that share one class; each name yields both the kind (o_) and its image
 * (s_).
 */
#include "screens/decor.h"

#include <memory>

namespace virus {

void install_decor() {
  auto& kinds = KindRegistry::instance();
  for (const char* what : {"county_dev", "county_land", "county_pop", "win_scene", "lost_scene"})
    kinds.add(
        std::string("o_") + what, [] { return std::make_unique<Decor>(); },
        std::string("s_") + what);
}

}  // namespace virus
