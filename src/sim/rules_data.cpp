/*
 * Serves the art data built into the program and derives the rules version from it.
 */
#include "sim/rules_data.h"

#include <cstdio>

namespace virus {

namespace {
// clang-format off
constexpr ImageEntry kArtSizes[] = {
#include "sim/art_sizes.inc"
};
// clang-format on
}  // namespace

std::span<const ImageEntry> art_sizes() {
  return kArtSizes;
}
std::uint64_t art_digest() {
  return VIRUS_ART_DIGEST;
}

std::string rules_version() {
  // The digest's upper 32 bits make eight padded hex digits: 0x391c540d under rules number 1 gives
  // "1-391c540d".
  char text[48];
  std::snprintf(text, sizeof text, "%d-%08llx", kRulesNumber,
                static_cast<unsigned long long>(art_digest() >> 32));
  return text;
}

}  // namespace virus
