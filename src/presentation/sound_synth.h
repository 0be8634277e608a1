#pragma once
// The game's four sounds, synthesised, so that every backend plays the same ones.
#include <string_view>
#include <vector>

namespace virus {

// Mono samples at `rate` Hz in -1..1; empty for a name that is not one of the game's sounds.
std::vector<float> synthesise_sound(std::string_view name, int rate);

}  // namespace virus
