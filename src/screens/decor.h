#pragma once
// Pictures that only decorate a screen: the icons that say what the country screen's numbers
// are, and the scenes under the outcome's message. They take no press and never change.
#include "core/game.h"

namespace virus {

class Decor : public GameEntity {};

// o_county_dev, o_county_land, o_county_pop, o_win_scene, o_lost_scene.
void install_decor();

}  // namespace virus
