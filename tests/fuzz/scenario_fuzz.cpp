// The scenario parser on any bytes: it accepts a line or refuses it with a ScenarioError, never
// anything else, and what it accepts is what the runner can carry out without checking again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "replay/scenario.h"
#include "require.h"

namespace {

using fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace virus;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Scenario sc;
  try {
    sc = parse_scenario(text, "fuzz.scn");
  } catch (const ScenarioError& e) {
    require(std::string(e.what()).rfind("fuzz.scn:", 0) == 0, "an error without its file");
    return 0;
  }
  int last = 0;
  for (const auto& c : sc.commands) {
    require(c.line > last, "lines out of order");
    last = c.line;
    require(!c.words.empty(), "an empty command");
    const auto& w = c.words;
    double v = 0;
    std::uint64_t n = 0;
    if (w[0] == "frames") require(scenario_count(w[1], n), "frames without a count");
    if (w[0] == "pointer")
      require(scenario_number(w[1], v) && scenario_number(w[2], v), "pointer without numbers");
    if (w[0] == "create")
      require(scenario_number(w[2], v) && scenario_number(w[3], v), "create without numbers");
    if (w[0] == "set") require(scenario_number(w[2], v), "set without a number");
    if (w[0] == "key") require(scenario_key(w[1]).has_value(), "a key that is none");
    if (w[0] == "answer") require(scenario_answer(w[1]).has_value(), "an answer that is none");
    if ((w[0] == "press" || w[0] == "destroy") && w.size() > 2 && w[2] != "all")
      require(scenario_count(w[2], n), "an index that is no count");
  }
  return 0;
}
