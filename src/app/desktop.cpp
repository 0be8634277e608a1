#include <iostream>

#include "app/options.h"

namespace virus {

// Until the desktop backend is built in, the game runs headless.
int run_desktop(const Options& o) {
  std::cerr << "virus: no desktop backend in this build; running headless\n";
  return run_headless(o);
}

}  // namespace virus
