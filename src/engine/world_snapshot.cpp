// The world's side of a snapshot: what it writes, and how a world is rebuilt from it.
#include <algorithm>
#include <climits>

#include "engine/snapshot.h"
#include "engine/world.h"

namespace virus {

namespace {
// Far more than any screen holds (a busy outbreak has a few hundred), and each one takes at
// least this many bytes, so a hostile count cannot make a reader allocate more than the bytes.
constexpr size_t kMaxEntities = size_t{1} << 20;
constexpr size_t kMinEntityBytes = 80;
constexpr std::uint64_t kMaxFrame = std::uint64_t{1} << 62;
}  // namespace

// The world's own numbers, listed once for both directions.
struct World::Scalars {
  std::uint64_t frame = 0;
  RoomId room = kNoRoom;
  RoomId pending_room = kNoRoom;
  int frame_rate = 30;
  double measured = 0;
  bool ended = false;
  std::uint64_t seed = 0;
  std::uint64_t next_seq = 0;
  Input input;
  Rng::State rng{}, visual_rng{};

  void persist(Archive& a, int rooms) {
    a.field("frame", frame);
    a.ranged("room", room, kNoRoom, rooms - 1);
    a.ranged("pending_room", pending_room, kNoRoom, rooms - 1);
    // The game runs at 30 or 60; a backend paces its frames by the rate.
    a.ranged("frame_rate", frame_rate, 1, 1000);
    a.field("measured_frame_rate", measured);
    a.field("ended", ended);
    a.field("seed", seed);
    a.field("next_seq", next_seq);
    a.field("input_x", input.x);
    a.field("input_y", input.y);
    a.field("input_held", input.held);
    for (bool& k : input.keys) a.field("input_key", k);
    for (auto& v : rng) a.field("rng", v);
    for (auto& v : visual_rng) a.field("visual_rng", v);
    if (a.reading()) {
      if (frame > kMaxFrame) a.fail("a frame count too large");
      auto zero = [](const Rng::State& s) {
        return std::all_of(s.begin(), s.end(), [](auto v) { return v == 0; });
      };
      // The generator's one state that only ever gives 0: no run reaches it.
      if (zero(rng) || zero(visual_rng)) a.fail("a random source that is stuck");
    }
  }
};

// What the world keeps of an entity outside its fields.
struct World::EntityExtras {
  std::array<std::uint64_t, Entity::kTimerSlots> timer_left{};
  bool moving = false;
  bool unseen_drawer = false;
};

void World::persist_entity(Archive& a, Entity& e, EntityExtras& extras) {
  a.field("x", e.x);
  a.field("y", e.y);
  a.field("alpha", e.alpha);
  a.field("angle", e.angle);
  a.field("xscale", e.xscale);
  a.field("yscale", e.yscale);
  a.field("visible", e.visible);
  a.image("image", e.image_);
  a.field("hspeed", e.hspeed);
  a.field("vspeed", e.vspeed);
  a.field("persistent", e.persistent);
  a.field("draws_unseen", e.draws_unseen);
  a.kind("overlap_kind", e.overlap_kind);
  a.field("handles_outside", e.handles_outside);
  a.field("depth", e.depth_);
  for (auto& left : extras.timer_left) {
    a.field("timer", left);
    if (a.reading() && left > static_cast<std::uint64_t>(INT_MAX)) a.fail("a timer too long");
  }
  a.field("moving", extras.moving);
  a.field("unseen_drawer", extras.unseen_drawer);
  e.persist(a);
}

void World::write_snapshot(Archive& a) {
  sweep();
  Scalars s{frame_, room_,     pending_room_, frame_rate_,  measured_,          ended_,
            seed_,  next_seq_, input_,        rng_.state(), visual_rng_.state()};
  s.persist(a, static_cast<int>(rooms_.size()));

  a.count("entities", entities_.size(), kMaxEntities, kMinEntityBytes);
  // The unseen drawers are a subsequence of the entities: both are in creation order.
  size_t unseen = 0;
  for (const auto& owned : entities_) {
    Entity& e = *owned;
    KindId kind = e.kind_;
    a.kind("kind", kind);
    std::uint64_t seq = e.seq_;
    a.field("seq", seq);
    EntityExtras extras;
    for (size_t slot = 0; slot < extras.timer_left.size(); ++slot)
      extras.timer_left[slot] = e.timer_at_[slot] == 0 ? 0 : e.timer_at_[slot] - frame_;
    extras.moving = e.moving_;
    extras.unseen_drawer = unseen < unseen_drawers_.size() && unseen_drawers_[unseen] == &e;
    if (extras.unseen_drawer) ++unseen;
    persist_entity(a, e, extras);
  }

  // Asked updates run in the order they were asked for.
  a.count("asked_steps", step_asks_.size(), kMaxEntities);
  for (Entity* e : step_asks_) {
    std::uint64_t seq = e->seq_;
    a.field("asked_step", seq);
  }
}

void World::read_snapshot(Archive& a, const std::function<void()>& check) {
  if (!entities_.empty() || frame_ != 0)
    throw std::logic_error("a snapshot is read into a world that has not begun");
  auto& registry = KindRegistry::instance();

  Scalars s;
  s.persist(a, static_cast<int>(rooms_.size()));

  const size_t n = a.count("entities", 0, kMaxEntities, kMinEntityBytes);
  std::vector<std::unique_ptr<Entity>> made;
  std::vector<EntityExtras> extras(n);
  made.reserve(n);
  std::uint64_t last_seq = 0;
  for (size_t i = 0; i < n; ++i) {
    KindId kind = kNoKind;
    a.kind("kind", kind);
    if (kind == kNoKind) a.fail("an entity without a kind");
    std::uint64_t seq = 0;
    a.field("seq", seq);
    if (seq <= last_seq || seq > s.next_seq) a.fail("entities out of creation order");
    last_seq = seq;
    const auto& k = registry.kinds_[static_cast<size_t>(kind)];
    std::unique_ptr<Entity> e = k.make();
    // No world yet: setting a speed or an update's input has no side effect while it is read.
    e->images_ = &images_;
    e->kind_ = kind;
    e->seq_ = seq;
    e->draws_itself_ = (k.handlers & handler::draw) != 0;
    e->steps_when_asked_ = (k.handlers & handler::step_asked) != 0;
    persist_entity(a, *e, extras[i]);
    made.push_back(std::move(e));
  }

  const size_t asked = a.count("asked_steps", 0, kMaxEntities);
  std::vector<Entity*> asks;
  asks.reserve(asked);
  for (size_t i = 0; i < asked; ++i) {
    std::uint64_t seq = 0;
    a.field("asked_step", seq);
    auto it = std::lower_bound(made.begin(), made.end(), seq,
                               [](const auto& e, std::uint64_t q) { return e->seq_ < q; });
    if (it == made.end() || (*it)->seq_ != seq) a.fail("an asked update of no entity");
    Entity* e = it->get();
    if (!e->steps_when_asked_ || e->step_asked_) a.fail("an update asked for that cannot be");
    e->step_asked_ = true;
    asks.push_back(e);
  }
  if (check) check();

  // Everything read: the world takes it over.
  frame_ = s.frame;
  room_ = s.room;
  pending_room_ = s.pending_room;
  frame_rate_ = s.frame_rate;
  measured_ = s.measured;
  ended_ = s.ended;
  seed_ = s.seed;
  next_seq_ = s.next_seq;
  input_ = s.input;
  rng_.set_state(s.rng);
  visual_rng_.set_state(s.visual_rng);
  events_.set_frame(frame_);

  by_kind_.assign(registry.size(), {});
  counts_.assign(registry.size(), 0);
  for (size_t i = 0; i < made.size(); ++i) {
    Entity* e = made[i].get();
    e->world_ = this;
    const unsigned handlers = registry.handlers(e->kind_);
    by_kind_[static_cast<size_t>(e->kind_)].push_back(e);
    ++counts_[static_cast<size_t>(e->kind_)];
    for (int p = 0; p < kPhases; ++p)
      if (handlers & kPhaseHandler[p]) phase_lists_[p].push_back(e);
    if (extras[i].moving) add_mover(*e);
    if (extras[i].unseen_drawer) unseen_drawers_.push_back(e);
    for (size_t slot = 0; slot < extras[i].timer_left.size(); ++slot) {
      const std::uint64_t left = extras[i].timer_left[slot];
      if (left == 0) continue;
      e->timer_at_[slot] = frame_ + left;
      schedule_timer(*e, static_cast<int>(slot), frame_ + left);
    }
    entities_.push_back(std::move(made[i]));
  }
  step_asks_ = std::move(asks);
  rebuild_draw_order();
}

}  // namespace virus
