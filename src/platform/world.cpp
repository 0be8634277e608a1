/*
 * Runs the game frame by frame: it owns the entities, calls their handlers and draws them. create
 * builds an entity from its registered kind and files it in entities_, which owns it, and in
 * by_kind_ and draw_order_, which hold raw pointers. destroy only marks an entity dead; sweep
 * removes it from all three lists, and run_frame leaves that until its phases are over so that
 * their indexes stay good. A pending room change comes last, when enter_room drops the old room's
 * entities and creates the new layout.
 */
#include "platform/world.h"

#include <algorithm>

namespace virus {

// ---------------------------------------------------------------- kinds

KindRegistry& KindRegistry::instance() {
  static KindRegistry registry;
  return registry;
}

// A name already registered keeps its first factory and image, and its id is returned. Ids are
// positions in kinds_, counted from 0, which lets World index by_kind_ and counts_ with them.
KindId KindRegistry::add(std::string_view name, Factory factory, std::string_view image) {
  if (auto id = find(name); id != kNoKind) return id;
  const auto id = static_cast<KindId>(kinds_.size());
  kinds_.push_back({std::string(name), std::move(factory), std::string(image)});
  by_name_.emplace(std::string(name), id);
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

// A timer is stored as the absolute frame it is due: 30 set at frame 100 is kept as 130, and
// run_frame fires it when frame_ equals 130. The value 0 means off, so zero or negative frames
// cancel the timer.
void Entity::set_timer(int slot, int frames) {
  timer_at_[static_cast<size_t>(slot)] =
      frames > 0 ? world_->frame() + static_cast<std::uint64_t>(frames) : 0;
}

int Entity::timer_left(int slot) const {
  const auto at = timer_at_[static_cast<size_t>(slot)];
  return at == 0 ? 0 : static_cast<int>(at - world_->frame());
}

void Entity::set_image(std::string_view name) {
  image_ = world_->images().id(name);
}

const std::string& Entity::image_name() const {
  static const std::string none;
  return image_ == kNoImage ? none : world_->images().name(image_);
}

// The draw order is only marked stale here; draw_phase rebuilds it once, however many depths
// changed.
void Entity::set_depth(int depth) {
  if (depth == depth_) return;
  depth_ = depth;
  world_->draw_order_dirty_ = true;
}

// The left and top edges belong to the box, the right and bottom ones do not, so a point on the
// edge shared by two adjoining boxes hits just one.
bool Entity::contains(double px, double py) const {
  const Box b = box();
  return !b.empty() && px >= b.l && px < b.r && py >= b.t && py < b.b;
}

bool Entity::overlaps(const Entity& o) const {
  const Box a = box(), b = o.box();
  return !a.empty() && !b.empty() && a.intersects(b);
}

// The comparisons are strict: a box that just touches the screen's edge, such as one with b.r at
// 0, is not yet outside.
bool Entity::outside_screen() const {
  const Box b = box();
  return b.r < 0 || b.l > kScreenWidth || b.b < 0 || b.t > kScreenHeight;
}

void Entity::on_draw(Renderer& renderer) {
  if (visible && image_ != kNoImage)
    renderer.draw_image(image_, x, y, alpha, angle, xscale, yscale);
}

// ---------------------------------------------------------------- world

World::World(Backend backend, ImageCatalog& images, EventLog& events, std::uint64_t seed)
    : backend_(backend),
      images_(images),
      events_(events),
      rng_(seed),
      visual_rng_(seed ^ 0x5deece66dULL),
      seed_(seed) {}

World::~World() = default;

void World::reseed(std::uint64_t seed) {
  seed_ = seed;
  rng_.reseed(seed);
  visual_rng_.reseed(seed ^ 0x5deece66dULL);
}

// rooms_ and layouts_ grow together, so one id indexes both. Adding a known name returns its id
// and leaves its layout alone.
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

// The world, kind, position and image are set, and the entity is in every list, before on_create
// runs, so that handler can already use the world and find itself there. It may also replace the
// image given by the kind.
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
  e->x = x;
  e->y = y;
  e->image_ = images_.id(k.image);
  // Kinds can be registered after the world was made, so both tables grow to the registry's
  // present size: with 3 lists and 8 kinds, creating kind 5 makes 8 of each.
  if (by_kind_.size() <= static_cast<size_t>(kind)) {
    by_kind_.resize(registry.size());
    counts_.resize(registry.size());
  }
  entities_.push_back(std::move(owned));
  by_kind_[static_cast<size_t>(kind)].push_back(e);
  ++counts_[static_cast<size_t>(kind)];
  insert_draw_order(e);
  e->on_create();
  return e;
}

Entity* World::create(std::string_view kind, double x, double y) {
  const KindId id = KindRegistry::instance().find(kind);
  if (id == kNoKind) throw std::invalid_argument("unknown entity kind: " + std::string(kind));
  return create(id, x, y);
}

void World::insert_draw_order(Entity* e) {
  // Higher depth is drawn first; equal depths keep creation order.
  auto pos =
      std::upper_bound(draw_order_.begin(), draw_order_.end(), e,
                       [](const Entity* a, const Entity* b) { return a->depth_ > b->depth_; });
  draw_order_.insert(pos, e);
}

// The entity's memory stays until sweep, so callers up the stack can still read it. alive_ is
// cleared before on_destroy, which makes a second destroy from inside that handler return at once
// and keeps the count from dropping twice.
void World::destroy(Entity& e) {
  if (!e.alive_) return;
  e.alive_ = false;
  any_dead_ = true;
  --counts_[static_cast<size_t>(e.kind_)];
  e.on_destroy();
}

// Dead entities still wait in the list until sweep, so i counts the living ones only, in creation
// order.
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
  if (!any_dead_) return;
  any_dead_ = false;
  auto dead = [](const Entity* e) { return !e->alive_; };
  // The lists of raw pointers are cleaned first, because their test reads alive_ through the
  // pointer; erasing from entities_ frees the entities.
  for (auto& list : by_kind_) std::erase_if(list, dead);
  std::erase_if(draw_order_, dead);
  std::erase_if(entities_, [](const std::unique_ptr<Entity>& e) { return !e->alive_; });
}

void World::leave_room() {
  // Leaving a screen is not a death: no destruction handlers run.
  for (auto& e : entities_) {
    if (e->persistent || !e->alive_) continue;
    e->alive_ = false;
    --counts_[static_cast<size_t>(e->kind_)];
    any_dead_ = true;
  }
  sweep();
}

// room must be an id from add_room, as it indexes layouts_ directly. Persistent entities carry
// over, and room_ is set before the layout is created, so each on_create sees the new room.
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

// Handlers may create entities and so reallocate entities_, which is why the phases loop by index
// up to a count taken at the start instead of using iterators. alive_ is tested again before each
// handler, since an earlier one may have destroyed the entity.
void World::run_frame() {
  ++frame_;
  events_.set_frame(frame_);

  // Each phase visits the entities alive when it began; those created during a phase join
  // from the next one.
  size_t n = entities_.size();
  for (size_t i = 0; i < n; ++i) {
    Entity* e = entities_[i].get();
    for (int slot = 0; slot < Entity::kTimerSlots && e->alive_; ++slot) {
      if (e->timer_at_[static_cast<size_t>(slot)] == frame_) {
        // Cleared before the call, so that on_timer can set the same slot again.
        e->timer_at_[static_cast<size_t>(slot)] = 0;
        e->on_timer(slot);
      }
    }
  }

  if (input_.keys[0] || input_.keys[1] || input_.keys[2]) {
    n = entities_.size();
    for (size_t i = 0; i < n; ++i) {
      Entity* e = entities_[i].get();
      for (Key k : kAllKeys)
        if (input_.key(k) && e->alive_) e->on_key(k);
    }
  }

  if (input_.held) {
    n = entities_.size();
    for (size_t i = 0; i < n; ++i) {
      Entity* e = entities_[i].get();
      if (e->alive_ && e->contains(input_.x, input_.y)) e->on_press();
    }
  }

  n = entities_.size();
  for (size_t i = 0; i < n; ++i) {
    Entity* e = entities_[i].get();
    if (e->alive_) e->on_step();
  }

  // Movement is a pass of its own: every on_step has run before any speed is applied.
  n = entities_.size();
  for (size_t i = 0; i < n; ++i) {
    Entity* e = entities_[i].get();
    if (e->alive_ && (e->hspeed != 0 || e->vspeed != 0)) {
      e->x += e->hspeed;
      e->y += e->vspeed;
    }
  }

  overlap_phase();

  n = entities_.size();
  for (size_t i = 0; i < n; ++i) {
    Entity* e = entities_[i].get();
    if (e->alive_ && e->handles_outside && e->outside_screen()) e->on_outside();
  }

  draw_phase();
  sweep();

  if (pending_room_ != kNoRoom) {
    const RoomId next = pending_room_;
    // Cleared first, so a room change asked for while the new room is being entered is kept for
    // the next frame.
    pending_room_ = kNoRoom;
    enter_room(next);
  }
}

void World::overlap_phase() {
  // The extents of a kind's entities are taken once, when the phase first needs them: a
  // splash tests a whole crowd, and the crowd does not move while it is tested.
  std::fill(box_cache_ready_.begin(), box_cache_ready_.end(), false);
  // Both the entity and its targets may be of any kind; a kind with no list yet has never been
  // created here and is skipped.
  const size_t n = entities_.size();
  for (size_t i = 0; i < n; ++i) {
    Entity* e = entities_[i].get();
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
      // boxes[j] belongs to others[j]. Dead entities get a box too, which keeps the indexes
      // matched, and entities created later in the phase are appended beyond boxes.size() and so
      // are not tested.
      for (const Entity* o : others) boxes.push_back(o->box());
      box_cache_ready_[kind] = true;
    }
    const Box mine = e->box();
    if (mine.empty()) continue;
    for (size_t j = 0, m = boxes.size(); j < m && e->alive_; ++j) {
      if (boxes[j].empty() || !mine.intersects(boxes[j])) continue;
      Entity* o = others[j];
      // An entity may look for its own kind, so it must not be matched with itself.
      if (o != e && o->alive_) e->on_overlap(*o);
    }
  }
}

void World::draw_phase() {
  if (draw_order_dirty_) {
    draw_order_.clear();
    // entities_ is in creation order, and the stable sort keeps that order among equal depths, as
    // insert_draw_order does.
    for (const auto& e : entities_) draw_order_.push_back(e.get());
    std::stable_sort(draw_order_.begin(), draw_order_.end(),
                     [](const Entity* a, const Entity* b) { return a->depth_ > b->depth_; });
    draw_order_dirty_ = false;
  }
  Renderer& r = *backend_.renderer;
  r.begin_frame();
  // Entities created while drawing are drawn from the next frame.
  const std::vector<Entity*> order = draw_order_;
  for (Entity* e : order)
    if (e->alive_) e->on_draw(r);
  r.end_frame();
}

}  // namespace virus
