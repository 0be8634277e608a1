#include "screens/secret.h"

namespace virus {

void install_secret(Game&) {
  KindRegistry::instance().add<o_secret>("o_secret", "s_secret");
}

}  // namespace virus
