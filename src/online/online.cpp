#include "online/online.h"

#include "core/game.h"
#include "online/banner.h"
#include "online/links.h"

namespace virus {

void install_online(Game&) {
  auto& kinds = KindRegistry::instance();
  kinds.add<o_show_ad>("o_show_ad");
  kinds.add<o_share_online>("o_share_online", "s_share_online");
  kinds.add<o_rate_game>("o_rate_game", "s_rate_game");
  kinds.add<o_youtube>("o_youtube", "s_youtube");
}

}  // namespace virus
