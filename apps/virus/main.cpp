/*
 * Ends early on a parse status, else plays headless or in a window.
 */
#include "virus/options.h"

int main(int argc, char** argv) {
  virus::Options options;
  if (auto status = virus::parse_options(argc, argv, options)) return *status;
  return options.headless ? virus::run_headless(options) : virus::run_desktop(options);
}
