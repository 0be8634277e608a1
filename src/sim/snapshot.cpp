#include "sim/snapshot.h"

#include <algorithm>

#include "core/save_record.h"
#include "sim/rules_data.h"

namespace virus {

namespace {

constexpr size_t kMaxListed = size_t{1} << 16;

// The kinds the game installs, by name: a snapshot names a kind by its place here, so that it
// reads the same in a process whose registry holds other kinds too or holds them in another
// order. Learnt once by installing the game into a world that is never run.
const std::vector<KindId>& game_kinds() {
  static const std::vector<KindId> kinds = [] {
    ImageCatalog images;
    EventLog events;
    World world(Backend{}, images, events, 1);
    Game game(world);
    std::vector<KindId> log;
    KindRegistry& registry = KindRegistry::instance();
    {
      const auto lock = kind_table_lock();
      registry.set_add_log(&log);
      install_game(game);
      registry.set_add_log(nullptr);
    }
    std::sort(log.begin(), log.end(),
              [&registry](KindId a, KindId b) { return registry.name(a) < registry.name(b); });
    log.erase(std::unique(log.begin(), log.end()), log.end());
    return log;
  }();
  return kinds;
}

// Each kind's name, image, phases and the layout of its own state.
std::uint64_t kinds_digest() {
  static const std::uint64_t digest = [] {
    const KindRegistry& registry = KindRegistry::instance();
    std::uint64_t h = 0;
    for (const KindId k : game_kinds()) {
      h = hash_mix(h, hash_bytes(registry.name(k)));
      h = hash_mix(h, hash_bytes(registry.image(k)));
      h = hash_mix(h, registry.handlers(k));
      Archive layout = Archive::layout();
      registry.make(k)->persist(layout);
      h = hash_mix(h, hash_bytes(layout.layout_text()));
    }
    return h;
  }();
  return digest;
}

// Every number of the game state, in the order of its description, the unnumbered first
// element of each family included.
void persist_state(Archive& a, GameState& s) {
#define GAME_SAVED(member, first_start, section, save_order) a.field(#member, s.member);
#define GAME_LOCAL(member, first_start) a.field(#member, s.member);
#define GAME_FAMILY(member, size) \
  for (double& v : s.member) a.field(#member, v);
#include "core/game_fields.def"
}

std::uint64_t fields_digest() {
  static const std::uint64_t digest = [] {
    Archive layout = Archive::layout();
    GameState s;
    persist_state(layout, s);
    std::uint64_t h = hash_bytes(layout.layout_text());
    for (const FieldInfo& f : game_state_fields()) {
      h = hash_mix(h, hash_bytes(f.name));
      h = hash_mix(h, static_cast<std::uint64_t>(f.save_order + 1));
    }
    return h;
  }();
  return digest;
}

void persist_look(Archive& a, Presentation& look) {
  a.sequence("notices", look.notices, kMaxListed,
             [](Archive& b, int& row) { b.ranged("notice", row, 1, 40); });
  a.field("notice_since", look.notice_since);
  a.sequence("floating", look.floating, kMaxListed, [](Archive& b, FloatingText& f) {
    b.field("en", f.en);
    b.field("ru", f.ru);
    b.field("x", f.x);
    b.field("y", f.y);
    b.field("born", f.born);
    b.field("amount", f.amount);
  });
  OutbreakRecord& r = look.outbreak;
  a.field("open", r.open);
  a.field("county", r.county);
  a.field("kill_at_start", r.kill_at_start);
  a.field("lvl_at_start", r.lvl_at_start);
  a.field("free_at_start", r.free_at_start);
  a.field("time", r.time);
  a.field("time_2", r.time_2);
  a.field("dead_share", r.dead_share);
  a.sequence("awards", r.awards, kMaxListed,
             [](Archive& b, int& row) { b.ranged("award", row, 1, 40); });
  a.sequence("samples", r.samples, OutbreakRecord::kMaxSamples, [](Archive& b, OutbreakSample& s) {
    b.field("vaccine", s.vaccine);
    b.field("dead", s.dead);
  });
  a.ranged("ticks_per_sample", r.ticks_per_sample, 1, 1 << 30);
  a.ranged("ticks_pending", r.ticks_pending, 0, 1 << 30);
  a.field("jump_from", look.jump.from);
  a.field("jump_to", look.jump.to);
  a.field("jump_at", look.jump.at);
}

// The save as the game last handed it to its memory saves: whether a later save counts as a
// change follows from it. Empty for a host's own save port.
struct LastSave {
  SaveSnapshot record;
  bool failed = false;

  void persist(Archive& a) {
    a.sequence("saved_record", record, save_record().size(),
               [](Archive& b, std::string& value) { b.field("saved_value", value); });
    a.field("save_failed", failed);
    if (a.reading() && !record.empty() && record.size() != save_record().size())
      a.fail("a saved record of another length");
  }
};

struct Header {
  std::string rules = rules_version();
  std::uint64_t kinds = kinds_digest();
  std::uint64_t fields = fields_digest();
  std::uint64_t frame = 0;

  void persist(Archive& a) {
    a.field("rules_version", rules);
    a.field("kinds_digest", kinds);
    a.field("fields_digest", fields);
    a.field("frame", frame);
  }
};

Header read_header(Archive& a) {
  Header h;
  h.persist(a);
  return h;
}

void check_header(const Header& h) {
  if (h.rules != rules_version())
    throw SnapshotError("snapshot of rules " + h.rules + ", this build plays rules " +
                        rules_version());
  if (h.kinds != kinds_digest()) throw SnapshotError("snapshot of another table of entity kinds");
  if (h.fields != fields_digest()) throw SnapshotError("snapshot of another table of fields");
}

}  // namespace

std::string take_snapshot(Session& session) {
  Game& game = session.game();
  World& world = session.world();
  Archive a = Archive::writer(session.images(), game_kinds());
  Header header;
  header.frame = world.frame();
  header.persist(a);
  persist_state(a, game.state);
  persist_look(a, game.look);
  LastSave last;
  if (game.saves == &game.memory_saves) {
    last.record = game.memory_saves.last();
    last.failed = game.memory_saves.last_failed();
  }
  last.persist(a);
  world.write_snapshot(a);
  return a.finish();
}

SnapshotHeader read_snapshot_header(const std::string& snapshot) {
  ImageCatalog images;
  Archive a = Archive::reader(snapshot, images, game_kinds());
  const Header h = read_header(a);
  return {h.rules, h.kinds, h.fields, h.frame};
}

void restore_snapshot(Session& session, Backend backend, const std::string& snapshot) {
  Archive a = Archive::reader(snapshot, session.images(), game_kinds());
  check_header(read_header(a));
  if (!session.started()) session.prepare(backend, 0);
  Game& game = session.game();

  GameState state;
  persist_state(a, state);
  Presentation look;
  persist_look(a, look);
  LastSave last;
  last.persist(a);
  session.world().read_snapshot(a, [&a] { a.expect_end(); });

  game.state = state;
  game.look = std::move(look);
  if (game.saves == &game.memory_saves) {
    MemorySaves saves;
    if (!last.record.empty()) {
      saves = MemorySaves(last.record);
      GameState scratch;
      saves.load(scratch);
    }
    if (last.failed) {
      // The memory saves remember a failure only as the result of a save that failed.
      GameState scratch;
      saves.fail_next("restored");
      saves.save(scratch, 0);
      saves.take_results();
    }
    game.memory_saves = std::move(saves);
  }
}

std::uint64_t state_hash(Session& session) {
  World& world = session.world();
  Archive a = Archive::hasher(session.images());
  std::uint64_t frame = world.frame();
  a.field("frame", frame);
  int room = world.room();
  a.field("room", room);
  for (std::uint64_t v : world.rng().state()) a.field("rng", v);
  // Not the visual source: it draws for what is painted, which a page under load, a window
  // and a headless run do differently, and it never changes the game.
  persist_state(a, session.state());
  for (Entity* e : world.live()) {
    KindId kind = e->kind();
    a.kind("kind", kind);
    a.field("x", e->x);
    a.field("y", e->y);
    e->persist(a);
  }
  return a.hash();
}

}  // namespace virus
