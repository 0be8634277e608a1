#pragma once
// A snapshot of the whole simulation, taken between frames: the world (its counters, input,
// both random sources and every entity with its kind's own state), every field of the game
// state (those no save holds among them), what the screens show beyond it, and the save as the
// game last handed it over. Restored into a fresh session, the next frames run exactly as they
// would have. The header names the format, the rules version and digests of the kind table
// (with each kind's layout of state) and of the field table: a snapshot of other rules is
// refused, as is a damaged one.
#include <cstdint>
#include <string>

#include "engine/snapshot.h"
#include "sim/session.h"

namespace virus {

// Between frames, of a started (or restored) session. Frees destroyed entities first, which no
// later frame can tell.
std::string take_snapshot(Session& session);

// Instead of Session::start: prepares the session's world on `backend` (when not yet
// prepared) and restores the snapshot into it; the session then runs on from the snapshot's
// frame. Throws SnapshotError on a damaged snapshot or one of other rules, leaving the world
// without entities. A session that uses its own memory saves takes over the snapshot's last
// saved record; a host's save port keeps what it holds.
void restore_snapshot(Session& session, Backend backend, const std::string& snapshot);

// A hash of the state for checkpoints: the frame, the screen, the game's random source, every field
// of the game state, and each live entity's kind, position and kind state. The same on every
// platform and for a restored run as for the run it came from.
std::uint64_t state_hash(Session& session);

// What a snapshot's header says; throws SnapshotError when it is not a snapshot.
struct SnapshotHeader {
  std::string rules_version;
  std::uint64_t kinds_digest = 0;
  std::uint64_t fields_digest = 0;
  std::uint64_t frame = 0;
};
SnapshotHeader read_snapshot_header(const std::string& snapshot);

}  // namespace virus
