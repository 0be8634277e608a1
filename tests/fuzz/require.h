#pragma once
// A property of a fuzz target: a failure stops the fuzzer with the input that broke it.
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
  }
}

}  // namespace fuzz
