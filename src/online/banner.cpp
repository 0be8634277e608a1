#include "online/banner.h"

namespace virus {

void AdBanner::on_create() {
  if (gs().lvl >= kBannerLevel)
    world().ads().add_banner(game().settings.ad_unit_id, kBannerSizeCode, 0, 0);
}

}  // namespace virus
