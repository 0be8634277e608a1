// The snapshot reader on any bytes, and on real snapshots with any edits behind a checksum made
// again. It restores or refuses with a SnapshotError, never anything else; what it restores
// runs on, and snapshots again to bytes that restore to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/headless/headless.h"
#include "require.h"
#include "sim/snapshot.h"

namespace {

using namespace virus;

using fuzz::require;

struct Run {
  Session session;
  HeadlessBackend backend{session.events()};
};

// Seeds to edit: the menu soon after the start, and an outbreak with a crowd, blobs and marks.
const std::string& seed_snapshot(bool outbreak) {
  static const std::string menu = [] {
    Run r;
    r.session.start(r.backend.backend(), 4);
    for (int i = 0; i < 12; ++i) r.session.world().run_frame();
    return take_snapshot(r.session);
  }();
  static const std::string crowd = [] {
    Run r;
    r.session.start(r.backend.backend(), 4);
    r.session.world().enter_room(room_game);
    for (int i = 0; i < 45; ++i) {
      if (i % 9 == 0) {
        Entity* human = r.session.world().nth(KindRegistry::instance().find("o_human"), 40);
        if (human) {
          r.session.world().input() = {human->x, human->y, true, {false, false, false}};
        }
      } else {
        r.session.world().input().held = false;
      }
      r.session.world().run_frame();
    }
    return take_snapshot(r.session);
  }();
  return outbreak ? crowd : menu;
}

void restore_and_run(const std::string& bytes) {
  Run r;
  try {
    restore_snapshot(r.session, r.backend.backend(), bytes);
  } catch (const SnapshotError&) {
    require(!r.session.started() || r.session.world().live().empty(),
            "a refused snapshot left entities behind");
    return;
  }
  const std::string first = take_snapshot(r.session);
  for (int i = 0; i < 3 && !r.session.world().ended(); ++i) r.session.world().run_frame();
  (void)state_hash(r.session);
  Run again;
  restore_snapshot(again.session, again.backend.backend(), first);
  require(take_snapshot(again.session) == first, "a restored snapshot did not restore to itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) == 0) {
    restore_and_run(input);
    return 0;
  }
  // Edits of a real snapshot, four bytes each: a 16-bit place (scaled over the snapshot), what
  // to do there, and a byte.
  std::string s = seed_snapshot((data[0] & 2) != 0);
  for (std::size_t i = 0; i + 4 <= input.size(); i += 4) {
    const auto b = [&](std::size_t k) {
      return static_cast<std::size_t>(static_cast<unsigned char>(input[i + k]));
    };
    const std::size_t at = (b(0) | b(1) << 8) * s.size() / 65536;
    const char v = static_cast<char>(b(3));
    switch (b(2) % 4) {
      case 0:
        if (at < s.size()) s[at] = v;
        break;
      case 1:
        s.insert(at, 1, v);
        break;
      case 2:
        s.erase(at, b(3) % 16 + 1);
        break;
      default:
        if (at < s.size()) s[at] = static_cast<char>(s[at] ^ (1 << (b(3) % 8)));
        break;
    }
  }
  restore_and_run(reseal_snapshot(s));
  return 0;
}
