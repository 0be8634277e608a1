// The simulation without a window: the headless run alone, linking no window, font or sound
// library.
#include "virus/options.h"

int main(int argc, char** argv) {
  virus::Options options;
  if (auto status = virus::parse_options(argc, argv, options)) return *status;
  return virus::run_headless(options);
}
