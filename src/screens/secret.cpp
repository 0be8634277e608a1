/*
 * Registers the secret picture, which adds no behaviour to GameEntity.
 */
#include "screens/secret.h"

namespace virus {

void install_secret(Game&) {
  KindRegistry::instance().add<SecretPicture>("o_secret", "s_secret");
}

}  // namespace virus
