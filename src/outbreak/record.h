#pragma once
// The record of an outbreak for the summary of its outcome, and the outbreak's own cues: the
// vaccine's minute jump and the line that says a stalled outbreak can only be lost.
#include "core/game.h"

namespace virus {

// The outbreak screen has opened: a fresh record from the state as it stands.
void begin_outbreak_record(Game& game);
// One clock tick on the outbreak screen, after its minute step: the tick's sample.
void record_clock_tick(Game& game);
// The minute jump just added to the vaccine.
void record_vaccine_jump(Game& game, double from, double to);
// What the outbreak screen shows now: its clock and dead share, kept for the summary.
void note_outbreak_view(Game& game, double dead_share);

// No first infection left, nobody infected and nothing on its way to infect: the vaccine can
// only win. A green virus still makes blobs and a black one still kills, so theirs never stall.
bool outbreak_stalled(Game& game);

// Frames for which the vaccine bar shows a minute jump.
inline constexpr int kJumpCueFrames = 60;

}  // namespace virus
