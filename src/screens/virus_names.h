#pragma once
// The virus names shown under the level: rows 1..33 come by chance, 34..38 only by console code.
#include <string_view>

#include "engine/types.h"

namespace virus {

struct VirusName {
  std::string_view text;
  Colour colour;
};

class VirusNameTable {
 public:
  static constexpr int kRows = 38;
  // Row `name`, or nullptr for anything but a whole number from 1 to 38 (no name is shown).
  static const VirusName* find(double name);
};

}  // namespace virus
