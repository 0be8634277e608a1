#pragma once
// The runtime: kinds, screens and their layouts, the frame loop, input, counts by kind, the
// random sources and the frame rate.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/entity.h"
#include "engine/events.h"
#include "engine/images.h"
#include "engine/interfaces.h"
#include "engine/rng.h"
#include "engine/snapshot.h"

namespace virus {

using RoomId = int;
inline constexpr RoomId kNoRoom = -1;

// The table of entity kinds. Ids are process-wide, so a kind class can keep its own.
class KindRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Entity>()>;
  static KindRegistry& instance();
  // Registers a kind (again: returns the existing id). `image` is the kind's own image;
  // `handlers` the phases its entities take part in (a factory's class is unknown: all).
  KindId add(std::string_view name, Factory factory, std::string_view image = {},
             unsigned handlers = handler::all);
  template <class T>
  KindId add(std::string_view name, std::string_view image = {}) {
    const KindId id = add(
        name, [] { return std::make_unique<T>(); }, image, handlers_of<T>());
    kind_of<T>() = id;
    return id;
  }
  template <class T>
  static KindId& kind_of() {
    static KindId id = kNoKind;
    return id;
  }
  KindId find(std::string_view name) const;  // kNoKind when unknown
  // While set, every kind named to add() is appended to `log`, new or not: how a snapshot
  // learns which kinds the game's installation names.
  void set_add_log(std::vector<KindId>* log) { add_log_ = log; }
  const std::string& name(KindId id) const { return kinds_[static_cast<size_t>(id)].name; }
  unsigned handlers(KindId id) const { return kinds_[static_cast<size_t>(id)].handlers; }
  // The kind's own image (empty for none).
  const std::string& image(KindId id) const { return kinds_[static_cast<size_t>(id)].image; }
  size_t size() const { return kinds_.size(); }
  // An entity of the kind in no world, its creation handler not run.
  std::unique_ptr<Entity> make(KindId id) const { return kinds_[static_cast<size_t>(id)].make(); }

 private:
  friend class World;
  struct Kind {
    std::string name;
    Factory make;
    std::string image;
    unsigned handlers = handler::all;
  };
  std::vector<Kind> kinds_;
  std::unordered_map<std::string, KindId> by_name_;
  std::vector<KindId>* add_log_ = nullptr;
};

template <class T>
KindId kind_of() {
  return KindRegistry::kind_of<T>();
}

struct Placement {
  std::string kind;
  double x = 0, y = 0;
};

struct Input {
  double x = 0, y = 0;
  bool held = false;
  bool keys[3] = {false, false, false};
  bool key(Key k) const { return keys[static_cast<int>(k)]; }
  void set_key(Key k, bool down) { keys[static_cast<int>(k)] = down; }
};

// What a world carries for the game (its state); the platform never looks inside.
class WorldContext {
 public:
  virtual ~WorldContext() = default;
};

class World {
 public:
  World(Backend backend, ImageCatalog& images, EventLog& events, std::uint64_t seed);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // --- Screens. ---
  RoomId add_room(std::string_view name);
  RoomId find_room(std::string_view name) const;  // kNoRoom when unknown
  const std::string& room_name(RoomId room) const;
  size_t room_count() const { return rooms_.size(); }
  void set_layout(RoomId room, std::vector<Placement> layout);
  const std::vector<Placement>& layout(RoomId room) const;
  RoomId room() const { return room_; }
  // Takes effect after the current frame; the last request of a frame wins.
  void goto_room(RoomId room) { pending_room_ = room; }
  // Between frames: leave the current screen and open `room` at once.
  void enter_room(RoomId room);

  // --- Entities. ---
  // Creates an entity and runs its creation handler at once. Throws on an unknown kind.
  Entity* create(KindId kind, double x, double y);
  Entity* create(std::string_view kind, double x, double y);
  template <class T>
  T* create(double x, double y) {
    return static_cast<T*>(create(kind_of<T>(), x, y));
  }
  // Live entities of a kind, from the moment of creation to the moment of destruction.
  int count(KindId kind) const {
    return kind < 0 || static_cast<size_t>(kind) >= counts_.size()
               ? 0
               : counts_[static_cast<size_t>(kind)];
  }
  template <class T>
  int count() const {
    return count(kind_of<T>());
  }
  // The i-th live entity of a kind in creation order, or nullptr.
  Entity* nth(KindId kind, size_t i) const;
  // Every live entity in creation order.
  std::vector<Entity*> live() const;
  template <class F>
  void for_each(KindId kind, F&& f) const {
    if (kind < 0 || static_cast<size_t>(kind) >= by_kind_.size()) return;
    const auto& list = by_kind_[static_cast<size_t>(kind)];
    for (size_t i = 0, n = list.size(); i < n; ++i)
      if (list[i]->alive()) f(*list[i]);
  }
  // Frees destroyed entities at once. The frame itself frees them in batches at its end: they
  // are skipped everywhere from their destruction on, so only memory tells the difference.
  void sweep();

  // --- The frame. ---
  void run_frame();
  std::uint64_t frame() const { return frame_; }  // frames run so far
  Input& input() { return input_; }
  const Input& input() const { return input_; }

  int frame_rate() const { return frame_rate_; }
  void set_frame_rate(int rate) { frame_rate_ = rate; }
  // What the backend measured; the set rate where nothing measures (headless).
  double measured_frame_rate() const { return measured_ > 0 ? measured_ : frame_rate_; }
  void set_measured_frame_rate(double fps) { measured_ = fps; }

  void end_game();
  bool ended() const { return ended_; }

  // --- Services. ---
  Rng& rng() { return rng_; }                // everything the game decides
  Rng& visual_rng() { return visual_rng_; }  // particle motion only
  std::uint64_t seed() const { return seed_; }
  void reseed(std::uint64_t seed);
  const Backend& backend() const { return backend_; }
  Renderer& renderer() { return *backend_.renderer; }
  Audio& audio() { return *backend_.audio; }
  Dialogs& dialogs() { return *backend_.dialogs; }
  AdService& ads() { return *backend_.ads; }
  LeaderboardService& leaderboard() { return *backend_.leaderboard; }
  Browser& browser() { return *backend_.browser; }
  EventLog& events() { return events_; }
  ImageCatalog& images() { return images_; }
  void effect(const Effect& effect) { backend_.renderer->add_effect(effect); }

  void set_context(WorldContext* context) { context_ = context; }
  WorldContext* context() const { return context_; }

  // --- Snapshots (engine/snapshot.h), between frames only. ---
  // The frame count, screens, frame rate, input, random sources and every live entity in
  // creation order: its kind, base fields, timers (as frames left), whether its update is asked
  // for, and its kind's own state. Sweeps first: destroyed entities are skipped everywhere
  // already, so freeing them now changes no later frame.
  void write_snapshot(Archive& a);
  // Reads what write_snapshot wrote into this world, which must have no entity and have run
  // no frame. No creation handler runs: the entities come back as they were, their timers
  // re-armed, and the phase lists, movers, asked updates and draw order rebuilt so that the
  // next frames run as they would have. `check` runs once everything is read and before
  // anything changes; the world changes only when all of it reads (SnapshotError otherwise).
  void read_snapshot(Archive& a, const std::function<void()>& check = {});

 private:
  friend class Entity;
  friend class Speed;
  struct Scalars;
  struct EntityExtras;
  static void persist_entity(Archive& a, Entity& e, EntityExtras& extras);
  // Each frame pass walks one of these lists: the entities whose kind has its handler, in
  // creation order, destroyed ones among them until the next sweep.
  enum Phase { key_phase, press_phase, step_phase, overlap_phase_list, outside_phase, kPhases };
  static constexpr unsigned kPhaseHandler[kPhases] = {handler::key, handler::press, handler::step,
                                                      handler::overlap, handler::outside};

  // One arming of a frame timer. It is stale once the entity's timer says another frame.
  struct TimerEntry {
    Entity* entity;
    std::uint64_t at;
    std::uint64_t seq;
    int slot;
  };
  // Armed timers are filed by the frame they fire in, modulo the ring's length; a longer timer
  // waits in its bucket for more laps.
  static constexpr size_t kTimerRing = 512;
  static constexpr size_t kSpareBuckets = 8;

  void destroy(Entity& e);
  void leave_room();
  void timer_phase();
  static bool fires_before(const TimerEntry& a, const TimerEntry& b);
  void order_due();
  void overlap_phase();
  void draw_phase();
  void schedule_timer(Entity& e, int slot, std::uint64_t at);
  void change_depth(Entity& e, int depth);
  void add_mover(Entity& e);
  void step_phase_run();
  static bool drawn_before(const Entity* a, const Entity* b);
  void insert_draw_order(Entity* e);
  void rebuild_draw_order();
  ImageId kind_image(KindId kind);

  Backend backend_;
  ImageCatalog& images_;
  EventLog& events_;
  Rng rng_;
  Rng visual_rng_;
  std::uint64_t seed_;
  WorldContext* context_ = nullptr;

  std::vector<std::string> rooms_;
  std::vector<std::vector<Placement>> layouts_;
  RoomId room_ = kNoRoom;
  RoomId pending_room_ = kNoRoom;

  std::vector<std::unique_ptr<Entity>> entities_;  // creation order, dead ones until swept
  std::vector<std::vector<Entity*>> by_kind_;
  std::vector<int> counts_;
  std::vector<Entity*> phase_lists_[kPhases];
  std::vector<Entity*> movers_;     // entities whose speed was set other than 0, until it is 0
  std::vector<Entity*> step_asks_;  // entities of kStepWhenAsked kinds whose update is due
  std::vector<std::vector<TimerEntry>> timer_ring_;
  std::vector<TimerEntry> due_;     // this frame's firing timers
  std::vector<size_t> due_runs_;    // where an ordered run of `due_` begins, after the first
  std::vector<TimerEntry> merged_;  // scratch for ordering `due_`
  std::vector<std::vector<TimerEntry>> spare_buckets_;  // emptied buckets' storage
  std::vector<Entity*> draw_order_;          // higher depth first, equal depths in creation order
  std::vector<Entity*> unseen_drawers_;      // those that draw in a frame nobody sees
  std::vector<Entity*> draw_late_;           // created while drawing: joins the order after it
  std::vector<std::vector<Box>> box_cache_;  // per kind, for the overlap phase
  std::vector<bool> box_cache_ready_;
  std::vector<ImageId> kind_images_;  // each kind's own image, looked up once
  std::uint64_t next_seq_ = 0;
  size_t dead_ = 0;  // destroyed but not yet swept
  bool drawing_ = false;
  bool draw_order_dirty_ = false;  // a depth changed while drawing

  Input input_;
  std::uint64_t frame_ = 0;
  int frame_rate_ = 30;
  double measured_ = 0;
  bool ended_ = false;
};

}  // namespace virus
