#pragma once
// A screen's painted background, chosen by the screen it stands on; drawn behind everything.
#include <string>
#include <vector>

#include "core/game.h"

namespace virus {

class ScreenBackdrop : public GameEntity {
 public:
  void on_create() override;
  // The backdrop a screen shows; nullptr for none.
  static const char* image_for(RoomId room);
};

// The images a screen shows as it opens, the largest first: its backdrop and the own image of
// each kind its layout places (what its entities choose when created is not known before).
std::vector<std::string> screen_images(const World& world, RoomId room);
// The images a screen's entities may create after it opens (an outbreak's corpses, pickups,
// splashes, remarks, notices): the own image of each such kind with every variant of it
// (`s_dead`, `s_dead_2`, ...). A program that draws makes them ready as the screen opens, so
// that the first corpse or pickup does not wait on its rasterising.
std::vector<std::string> screen_later_images(const ImageCatalog& images, RoomId room);
// The images the live entities show now, each once.
std::vector<std::string> shown_images(const World& world);

}  // namespace virus
