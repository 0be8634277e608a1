#pragma once
// The state dump: one JSON object with the frame, screen, state, entities, what the last frame
// drew and every event of the run.
#include <nlohmann/json.hpp>
#include <string>

#include "engine/recording.h"
#include "replay/scenario.h"
#include "sim/session.h"

namespace virus {

nlohmann::ordered_json state_dump(Session& session, const DrawRecord& record);
// Whether a dump will read the event log and draw record: asked for with --dump (`dump_option`
// not empty) or by a `dump` line of the scenario. A run without one keeps neither.
bool dump_wanted(const std::string& dump_option, const Scenario& scenario);
// "-" is standard output; false when the file cannot be written.
bool write_dump(const nlohmann::ordered_json& dump, const std::string& path);

}  // namespace virus
