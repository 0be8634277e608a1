#pragma once
// The rules' data that is not code: the art's sizes (press areas and overlaps follow them),
// and the rules version that names this build's rules.
#include <cstdint>
#include <span>
#include <string>

#include "engine/images.h"

namespace virus {

// Every image's size, made from the SVGs by tools/art/sizes.py.
std::span<const ImageEntry> art_sizes();
// Names the version of the art the sizes were read from.
std::uint64_t art_digest();

// Raised whenever a change of code changes what the rules produce: the golden replay test and
// tools/golden-update insist on it. A change that keeps every result keeps the number.
inline constexpr int kRulesNumber = 1;
// The rules number and the rules data together, e.g. "1-391c540d".
std::string rules_version();

}  // namespace virus
