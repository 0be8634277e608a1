/*
 * Holds the virus names in a fixed table and finds a row by its number, with nothing to set up
 * first and pointers that stay valid for the whole run.
 */
#include "screens/virus_names.h"

#include <array>

namespace virus {

namespace {
using colours::black;
// clang-format off
constexpr std::array<VirusName, VirusNameTable::kRows + 1> kNames = {{
  {},
  {"[Adeno]", black},         {"[Aphtho]", black},      {"[Corona]", black},
  {"[Cytomegalo]", black},    {"[Deltaretro]", black},  {"[Ebola]", black},
  {"[Entero]", black},        {"[Hanta]", black},       {"[Hepaci]", black},
  {"[Hepato]", black},        {"[Ino]", black},         {"[Lenti]", black},
  {"[Influenza A ]", black},  {"[Influenza B ]", black}, {"[Influenza C ]", black},
  {"[Marburg]", black},       {"[Noro]", black},        {"[Omegatetra]", black},
  {"[Orbi]", black},          {"[Parecho]", black},     {"[Polyoma]", black},
  {"[Rhino]", black},         {"[Roseolo]", black},     {"[Rota]", black},
  {"[Simplex]", black},       {"[Tymo]", black},        {"[Varicello]", black},
  {"[Hepatitis]", black},     {"[Papilloma]", black},   {"[Epstein-Barr]", black},
  {"[Herpes]", black},        {"[Cancer]", black},      {"[H1N1]", black},
  {"[Type V001]", colours::red},    {"[Type V002]", colours::blue},
  {"[Type V003]", colours::purple}, {"[Type V004]", colours::green},
  {"[Type V005]", colours::gray},
}};
// clang-format on
}  // namespace

const VirusName* VirusNameTable::find(double name) {
  // The range is tested first, in a form that NaN fails too, so the cast to int is only made on
  // values it can hold. 2.5 is cast to 2, differs from it and gives nullptr.
  if (!(name >= 1 && name <= kRows) || name != static_cast<int>(name)) return nullptr;
  // Row 0 is an empty filler, so the number is the index: 34 gives "[Type V001]" in red.
  return &kNames[static_cast<size_t>(name)];
}

}  // namespace virus
