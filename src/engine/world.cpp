#include "engine/world.h"

#include <algorithm>
#include <iterator>

namespace virus {

// ---------------------------------------------------------------- kinds

KindRegistry& KindRegistry::instance() {
  static KindRegistry registry;
  return registry;
}

KindId KindRegistry::add(std::string_view name, Factory factory, std::string_view image,
                         unsigned handlers) {
  if (auto id = find(name); id != kNoKind) {
    if (add_log_) add_log_->push_back(id);
    return id;
  }
  const auto id = static_cast<KindId>(kinds_.size());
  kinds_.push_back({std::string(name), std::move(factory), std::string(image), handlers});
  by_name_.emplace(std::string(name), id);
  if (add_log_) add_log_->push_back(id);
  return id;
}

KindId KindRegistry::find(std::string_view name) const {
  auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? kNoKind : it->second;
}

// ---------------------------------------------------------------- entity

const std::string& Entity::kind_name() const {
  return KindRegistry::instance().name(kind_);
}

void Entity::destroy() {
  world_->destroy(*this);
}

void Entity::set_timer(int slot, int frames) {
  const std::uint64_t at = frames > 0 ? world_->frame() + static_cast<std::uint64_t>(frames) : 0;
  timer_at_[static_cast<size_t>(slot)] = at;
  if (at != 0) world_->schedule_timer(*this, slot, at);
}

int Entity::timer_left(int slot) const {
  const auto at = timer_at_[static_cast<size_t>(slot)];
  return at == 0 ? 0 : static_cast<int>(at - world_->frame());
}

void Entity::ask_step() {
  if (step_asked_ || !steps_when_asked_) return;
  step_asked_ = true;
  world_->step_asks_.push_back(this);
}

Speed& Speed::operator=(double value) {
  value_ = value;
  if (value != 0 && !owner_->moving_ && owner_->world_) owner_->world_->add_mover(*owner_);
  return *this;
}

void Entity::set_image(std::string_view name) {
  image_ = world_->images().id(name);
}

const std::string& Entity::image_name() const {
  static const std::string none;
  return image_ == kNoImage ? none : world_->images().name(image_);
}

void Entity::set_depth(int depth) {
  if (depth != depth_) world_->change_depth(*this, depth);
}

bool Entity::contains(double px, double py) const {
  const Box b = box();
  return !b.empty() && px >= b.l && px < b.r && py >= b.t && py < b.b;
}

bool Entity::overlaps(const Entity& o) const {
  const Box a = box(), b = o.box();
  return !a.empty() && !b.empty() && a.intersects(b);
}

bool Entity::outside_screen() const {
  const Box b = box();
  return b.r < 0 || b.l > kScreenWidth || b.b < 0 || b.t > kScreenHeight;
}

bool Entity::under_press() const {
  const Input& in = world_->input();
  return in.held && (KindRegistry::instance().handlers(kind_) & handler::press) != 0 &&
         contains(in.x, in.y);
}

void Entity::on_draw(Renderer& renderer) {
  if (!visible || image_ == kNoImage) return;
  // A control under a held press sinks in a little, as buttons do under a finger. Only the
  // drawing changes: the entity keeps its scale and position.
  if (world_->input_.held && under_press())
    renderer.draw_image(image_, x, y + kPressedDrop, alpha, angle, xscale * kPressedScale,
                        yscale * kPressedScale);
  else
    renderer.draw_image(image_, x, y, alpha, angle, xscale, yscale);
}

// ---------------------------------------------------------------- world

World::World(Backend backend, ImageCatalog& images, EventLog& events, std::uint64_t seed)
    : backend_(backend),
      images_(images),
      events_(events),
      rng_(seed),
      visual_rng_(seed ^ 0x5deece66dULL),
      seed_(seed),
      timer_ring_(kTimerRing) {}

World::~World() = default;

void World::reseed(std::uint64_t seed) {
  seed_ = seed;
  rng_.reseed(seed);
  visual_rng_.reseed(seed ^ 0x5deece66dULL);
}

RoomId World::add_room(std::string_view name) {
  if (auto id = find_room(name); id != kNoRoom) return id;
  rooms_.emplace_back(name);
  layouts_.emplace_back();
  return static_cast<RoomId>(rooms_.size() - 1);
}

RoomId World::find_room(std::string_view name) const {
  for (size_t i = 0; i < rooms_.size(); ++i)
    if (rooms_[i] == name) return static_cast<RoomId>(i);
  return kNoRoom;
}

const std::string& World::room_name(RoomId room) const {
  static const std::string none;
  return room < 0 ? none : rooms_[static_cast<size_t>(room)];
}

void World::set_layout(RoomId room, std::vector<Placement> layout) {
  layouts_[static_cast<size_t>(room)] = std::move(layout);
}

const std::vector<Placement>& World::layout(RoomId room) const {
  return layouts_[static_cast<size_t>(room)];
}

Entity* World::create(KindId kind, double x, double y) {
  auto& registry = KindRegistry::instance();
  if (kind < 0 || static_cast<size_t>(kind) >= registry.size())
    throw std::invalid_argument("unknown entity kind");
  const auto& k = registry.kinds_[static_cast<size_t>(kind)];
  std::unique_ptr<Entity> owned = k.make();
  Entity* e = owned.get();
  e->world_ = this;
  e->images_ = &images_;
  e->kind_ = kind;
  e->seq_ = ++next_seq_;
  e->draws_itself_ = (k.handlers & handler::draw) != 0;
  e->steps_when_asked_ = (k.handlers & handler::step_asked) != 0;
  e->x = x;
  e->y = y;
  e->image_ = kind_image(kind);
  if (e->hspeed != 0 || e->vspeed != 0) add_mover(*e);  // set before it had a world
  if (by_kind_.size() <= static_cast<size_t>(kind)) {
    by_kind_.resize(registry.size());
    counts_.resize(registry.size());
  }
  entities_.push_back(std::move(owned));
  by_kind_[static_cast<size_t>(kind)].push_back(e);
  ++counts_[static_cast<size_t>(kind)];
  // Appended: a phase under way stops at the length it began with.
  for (int p = 0; p < kPhases; ++p)
    if (k.handlers & kPhaseHandler[p]) phase_lists_[p].push_back(e);
  e->ask_step();  // its first update, as any kind's
  e->on_create();
  if (e->draws_unseen) unseen_drawers_.push_back(e);
  // Placed once its creation handler has chosen a depth; one made while drawing waits.
  if (drawing_)
    draw_late_.push_back(e);
  else
    insert_draw_order(e);
  return e;
}

ImageId World::kind_image(KindId kind) {
  constexpr ImageId kNotLooked = kNoImage - 1;
  const auto i = static_cast<size_t>(kind);
  if (kind_images_.size() <= i) kind_images_.resize(KindRegistry::instance().size(), kNotLooked);
  if (kind_images_[i] == kNotLooked)
    kind_images_[i] = images_.id(KindRegistry::instance().kinds_[i].image);
  return kind_images_[i];
}

Entity* World::create(std::string_view kind, double x, double y) {
  const KindId id = KindRegistry::instance().find(kind);
  if (id == kNoKind) throw std::invalid_argument("unknown entity kind: " + std::string(kind));
  return create(id, x, y);
}

bool World::drawn_before(const Entity* a, const Entity* b) {
  // Higher depth is drawn first; equal depths keep creation order.
  return a->depth_ != b->depth_ ? a->depth_ > b->depth_ : a->seq_ < b->seq_;
}

void World::insert_draw_order(Entity* e) {
  auto pos = std::lower_bound(draw_order_.begin(), draw_order_.end(), e, drawn_before);
  draw_order_.insert(pos, e);
  e->in_draw_order_ = true;
}

void World::change_depth(Entity& e, int depth) {
  if (!e.in_draw_order_) {
    e.depth_ = depth;
    return;
  }
  if (drawing_) {  // the frame's drawing goes on in the old order
    e.depth_ = depth;
    draw_order_dirty_ = true;
    return;
  }
  auto pos = std::lower_bound(draw_order_.begin(), draw_order_.end(), &e, drawn_before);
  if (pos == draw_order_.end() || *pos != &e)
    pos = std::find(draw_order_.begin(), draw_order_.end(), &e);
  draw_order_.erase(pos);
  e.depth_ = depth;
  e.in_draw_order_ = false;
  insert_draw_order(&e);
}

void World::rebuild_draw_order() {
  draw_order_.clear();
  for (const auto& e : entities_) {
    draw_order_.push_back(e.get());
    e->in_draw_order_ = true;
  }
  std::sort(draw_order_.begin(), draw_order_.end(), drawn_before);
  draw_order_dirty_ = false;
}

void World::add_mover(Entity& e) {
  e.moving_ = true;
  movers_.push_back(&e);
}

void World::schedule_timer(Entity& e, int slot, std::uint64_t at) {
  auto& bucket = timer_ring_[at % kTimerRing];
  if (bucket.capacity() == 0 && !spare_buckets_.empty()) {
    auto largest =
        std::max_element(spare_buckets_.begin(), spare_buckets_.end(),
                         [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
    bucket = std::move(*largest);
    *largest = std::move(spare_buckets_.back());
    spare_buckets_.pop_back();
  }
  bucket.push_back({&e, at, e.seq_, slot});
}

void World::destroy(Entity& e) {
  if (!e.alive_) return;
  e.alive_ = false;
  ++dead_;
  --counts_[static_cast<size_t>(e.kind_)];
  e.on_destroy();
}

Entity* World::nth(KindId kind, size_t i) const {
  if (kind < 0 || static_cast<size_t>(kind) >= by_kind_.size()) return nullptr;
  for (Entity* e : by_kind_[static_cast<size_t>(kind)]) {
    if (!e->alive_) continue;
    if (i == 0) return e;
    --i;
  }
  return nullptr;
}

std::vector<Entity*> World::live() const {
  std::vector<Entity*> out;
  out.reserve(entities_.size());
  for (const auto& e : entities_)
    if (e->alive_) out.push_back(e.get());
  return out;
}

void World::sweep() {
  if (dead_ == 0) return;
  dead_ = 0;
  auto dead = [](const Entity* e) { return !e->alive_; };
  for (auto& list : by_kind_) std::erase_if(list, dead);
  for (auto& list : phase_lists_) std::erase_if(list, dead);
  std::erase_if(movers_, dead);
  std::erase_if(step_asks_, dead);
  for (auto& bucket : timer_ring_)
    std::erase_if(bucket, [](const TimerEntry& t) { return !t.entity->alive_; });
  std::erase_if(draw_order_, dead);
  std::erase_if(unseen_drawers_, dead);
  std::erase_if(entities_, [](const std::unique_ptr<Entity>& e) { return !e->alive_; });
}

void World::leave_room() {
  // Leaving a screen is not a death: no destruction handlers run.
  for (auto& e : entities_) {
    if (e->persistent || !e->alive_) continue;
    e->alive_ = false;
    --counts_[static_cast<size_t>(e->kind_)];
    ++dead_;
  }
  sweep();
}

void World::enter_room(RoomId room) {
  leave_room();
  backend_.renderer->clear_effects();
  room_ = room;
  events_.record("room", room_name(room));
  for (const auto& p : layouts_[static_cast<size_t>(room)]) create(p.kind, p.x, p.y);
}

void World::end_game() {
  if (ended_) return;
  ended_ = true;
  events_.record("end");
}

void World::run_frame() {
  ++frame_;
  events_.set_frame(frame_);

  // Each phase visits the entities alive when it began, those of its list; the ones created
  // during a phase are appended and join from the next one.
  timer_phase();

  if (input_.keys[0] || input_.keys[1] || input_.keys[2]) {
    const auto& list = phase_lists_[key_phase];
    for (size_t i = 0, n = list.size(); i < n; ++i) {
      Entity* e = list[i];
      for (Key k : kAllKeys)
        if (input_.key(k) && e->alive_) e->on_key(k);
    }
  }

  if (input_.held) {
    const auto& list = phase_lists_[press_phase];
    for (size_t i = 0, n = list.size(); i < n; ++i) {
      Entity* e = list[i];
      if (e->alive_ && e->contains(input_.x, input_.y)) e->on_press();
    }
  }

  step_phase_run();

  // Movement runs no handler, so its order does not matter; an entity stopped leaves the list.
  size_t moving = 0;
  for (Entity* e : movers_) {
    if (!e->alive_ || (e->hspeed == 0 && e->vspeed == 0)) {
      e->moving_ = false;
      continue;
    }
    e->x += e->hspeed;
    e->y += e->vspeed;
    movers_[moving++] = e;
  }
  movers_.resize(moving);

  overlap_phase();

  {
    const auto& list = phase_lists_[outside_phase];
    for (size_t i = 0, n = list.size(); i < n; ++i) {
      Entity* e = list[i];
      if (e->alive_ && e->handles_outside && e->outside_screen()) e->on_outside();
    }
  }

  draw_phase();
  // Destroyed entities are freed in batches: each sweep walks every list.
  if (dead_ >= 64 || dead_ * 8 >= entities_.size()) sweep();

  if (pending_room_ != kNoRoom) {
    const RoomId next = pending_room_;
    pending_room_ = kNoRoom;
    enter_room(next);
  }
}

void World::step_phase_run() {
  // Asked updates change only their own entity's fields, which no other update reads, so they
  // may run apart from the others; the ones asked for while the phase runs wait for the next.
  const size_t asked = step_asks_.size();
  const auto& list = phase_lists_[step_phase];
  for (size_t i = 0, n = list.size(); i < n; ++i) {
    Entity* e = list[i];
    if (e->alive_) e->on_step();
  }
  for (size_t i = 0; i < asked; ++i) {
    Entity* e = step_asks_[i];
    e->step_asked_ = false;
    if (e->alive_) e->on_step();
  }
  step_asks_.erase(step_asks_.begin(), step_asks_.begin() + static_cast<std::ptrdiff_t>(asked));
}

void World::timer_phase() {
  // Only this frame's bucket is looked at: the armings due now, in creation order and slot
  // order within an entity. Re-armed and disarmed timers left stale entries behind.
  auto& bucket = timer_ring_[frame_ % kTimerRing];
  due_.clear();
  due_runs_.clear();
  size_t kept = 0;
  for (const TimerEntry& t : bucket) {
    if (t.entity->timer_at_[static_cast<size_t>(t.slot)] != t.at) continue;
    if (t.at != frame_) {
      bucket[kept++] = t;  // due on a later lap
      continue;
    }
    if (!due_.empty() && fires_before(t, due_.back())) due_runs_.push_back(due_.size());
    due_.push_back(t);
  }
  bucket.resize(kept);
  if (kept == 0 && bucket.capacity() > 0) {
    // Its storage goes to the next bucket that fills, so a crowd's armings are held a few times
    // rather than once in every bucket they pass through; the pool keeps its largest few.
    spare_buckets_.push_back(std::move(bucket));
    bucket = {};
    if (spare_buckets_.size() > kSpareBuckets) {
      auto smallest = std::min_element(
          spare_buckets_.begin(), spare_buckets_.end(),
          [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
      *smallest = std::move(spare_buckets_.back());
      spare_buckets_.pop_back();
    }
  }
  order_due();
  // Handlers arm timers for later frames only, so `due_` does not grow while it is walked.
  for (const TimerEntry& t : due_) {
    Entity* e = t.entity;
    auto& at = e->timer_at_[static_cast<size_t>(t.slot)];
    if (!e->alive_ || at != frame_) continue;  // destroyed, disarmed or already fired
    at = 0;
    e->on_timer(t.slot);
  }
}

bool World::fires_before(const TimerEntry& a, const TimerEntry& b) {
  return a.seq != b.seq ? a.seq < b.seq : a.slot < b.slot;
}

void World::order_due() {
  // Every pass that arms timers does so in creation order, so a bucket holds a few ordered
  // runs, one per arming pass: merging them beats sorting a crowd's worth of armings.
  if (due_runs_.empty()) return;
  if (due_runs_.size() > 16) {
    std::sort(due_.begin(), due_.end(), fires_before);
    return;
  }
  for (size_t r = 0; r < due_runs_.size(); ++r) {
    const auto mid = static_cast<std::ptrdiff_t>(due_runs_[r]);
    const auto end = r + 1 < due_runs_.size() ? static_cast<std::ptrdiff_t>(due_runs_[r + 1])
                                              : static_cast<std::ptrdiff_t>(due_.size());
    merged_.clear();
    std::merge(due_.begin(), due_.begin() + mid, due_.begin() + mid, due_.begin() + end,
               std::back_inserter(merged_), fires_before);
    std::copy(merged_.begin(), merged_.end(), due_.begin());
  }
}

void World::overlap_phase() {
  // The extents of a kind's entities are taken once, when the phase first needs them: a
  // splash tests a whole crowd, and the crowd does not move while it is tested.
  std::fill(box_cache_ready_.begin(), box_cache_ready_.end(), false);
  const auto& list = phase_lists_[overlap_phase_list];
  for (size_t i = 0, n = list.size(); i < n; ++i) {
    Entity* e = list[i];
    if (!e->alive_ || e->overlap_kind == kNoKind) continue;
    const auto kind = static_cast<size_t>(e->overlap_kind);
    if (kind >= by_kind_.size()) continue;
    const auto& others = by_kind_[kind];
    if (box_cache_.size() < by_kind_.size()) {
      box_cache_.resize(by_kind_.size());
      box_cache_ready_.resize(by_kind_.size(), false);
    }
    auto& boxes = box_cache_[kind];
    if (!box_cache_ready_[kind]) {
      boxes.clear();
      for (const Entity* o : others) boxes.push_back(o->box());
      box_cache_ready_[kind] = true;
    }
    const Box mine = e->box();
    if (mine.empty()) continue;
    for (size_t j = 0, m = boxes.size(); j < m && e->alive_; ++j) {
      if (boxes[j].empty() || !mine.intersects(boxes[j])) continue;
      Entity* o = others[j];
      if (o != e && o->alive_) e->on_overlap(*o);
    }
  }
}

void World::draw_phase() {
  Renderer& r = *backend_.renderer;
  r.begin_frame();
  // The order does not change while it is walked: entities created and depths changed while
  // drawing take their place after it.
  drawing_ = true;
  if (r.shows()) {
    for (Entity* e : draw_order_) {
      if (!e->alive_) continue;
      if (e->draws_itself_)
        e->on_draw(r);
      else
        e->Entity::on_draw(r);  // the image as placed, without a virtual call
    }
  } else {
    // Nobody sees this frame: only the drawing that keeps the screen's state runs.
    for (size_t i = 0, n = unseen_drawers_.size(); i < n; ++i)
      if (unseen_drawers_[i]->alive_) unseen_drawers_[i]->on_draw(r);
  }
  drawing_ = false;
  r.end_frame();
  if (draw_order_dirty_) {
    draw_late_.clear();
    rebuild_draw_order();
  } else {
    for (Entity* e : draw_late_) insert_draw_order(e);
    draw_late_.clear();
  }
}

}  // namespace virus
