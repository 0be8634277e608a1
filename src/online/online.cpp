/*
 * Ties four entity classes to the kind names they are created by, in the registry that
 * KindRegistry::instance() returns.
 */
#include "online/online.h"

#include "core/game.h"
#include "online/banner.h"
#include "online/links.h"

namespace virus {

void install_online(Game&) {
  auto& kinds = KindRegistry::instance();
  kinds.add<AdBanner>("o_show_ad");
  kinds.add<ShareButton>("o_share_online", "s_share_online");
  kinds.add<RateButton>("o_rate_game", "s_rate_game");
  kinds.add<VideoChannelButton>("o_youtube", "s_youtube");
}

}  // namespace virus
