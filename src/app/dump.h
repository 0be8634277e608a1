#pragma once
// The state dump: one JSON object with the frame, screen, state, entities, what the last frame
// drew and every event of the run.
#include <nlohmann/json.hpp>
#include <string>

#include "app/session.h"
#include "platform/recording.h"

namespace virus {

nlohmann::ordered_json state_dump(Session& session, const DrawRecord& record);
// "-" is standard output; false when the file cannot be written.
bool write_dump(const nlohmann::ordered_json& dump, const std::string& path);

}  // namespace virus
