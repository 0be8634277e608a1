#pragma once
// The entity base: what every kind of the game has (position, image, opacity, rotation, scale,
// movement, frame timers) and the handlers a kind may override.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/images.h"
#include "engine/types.h"

namespace virus {

class World;
class Renderer;
class Archive;
using KindId = int;
inline constexpr KindId kNoKind = -1;

// An axis-aligned extent: left, top, right, bottom.
struct Box {
  double l = 0, t = 0, r = 0, b = 0;
  bool empty() const { return r <= l || b <= t; }
  bool intersects(const Box& o) const { return l < o.r && o.l < r && t < o.b && o.t < b; }
};

// A kind's own variables by name, for the state dump.
struct VarList {
  std::vector<std::pair<std::string, double>> items;
  void add(std::string name, double value) { items.emplace_back(std::move(name), value); }
};

// The frame phases a kind takes part in because it overrides their handler. The frame visits
// an entity only in the phases of its kind; timers, movement and drawing concern every entity,
// and `draw` says only that the kind draws itself rather than its image. `step_asked` replaces
// `step` for a kind whose per-frame update follows only its own fields (kStepWhenAsked): its
// update runs in the frame's step phase after creation and after each ask_step(), and in no
// other frame, where it would have changed nothing.
namespace handler {
inline constexpr unsigned key = 1, press = 2, step = 4, overlap = 8, outside = 16, draw = 32;
inline constexpr unsigned step_asked = 64;
inline constexpr unsigned all = key | press | step | overlap | outside | draw;
}  // namespace handler

class Entity;

// A speed in pixels per frame, read and written as a number. Making it other than 0 enters its
// entity in the frame's movement pass, which so visits only entities that move.
class Speed {
 public:
  explicit Speed(Entity* owner) : owner_(owner) {}
  Speed(const Speed&) = delete;
  Speed& operator=(const Speed& other) { return *this = other.value_; }
  Speed& operator=(double value);
  Speed& operator+=(double d) { return *this = value_ + d; }
  Speed& operator-=(double d) { return *this = value_ - d; }
  operator double() const { return value_; }

 private:
  Entity* owner_;
  double value_ = 0;
};

// A number that its entity's per-frame update depends on: a change to it asks for the update.
class StepInput {
 public:
  StepInput(Entity* owner, double value = 0) : owner_(owner), value_(value) {}
  StepInput(const StepInput&) = delete;
  StepInput& operator=(const StepInput& other) { return *this = other.value_; }
  StepInput& operator=(double value);
  StepInput& operator+=(double d) { return *this = value_ + d; }
  StepInput& operator-=(double d) { return *this = value_ - d; }
  operator double() const { return value_; }

 private:
  Entity* owner_;
  double value_;
};

class Entity {
 public:
  static constexpr int kTimerSlots = 4;
  virtual ~Entity() = default;

  // --- Handlers; each kind overrides only those it has. ---
  // Runs at once when the entity is created, position and kind already set.
  virtual void on_create() {}
  // Runs at once when the entity is destroyed by the game (never when a screen is left).
  virtual void on_destroy() {}
  // A frame timer armed with set_timer(slot, k) ran out.
  virtual void on_timer(int /*slot*/) {}
  // A key is held in this frame.
  virtual void on_key(Key /*key*/) {}
  // The button is held over this entity in this frame (opacity 0 included).
  virtual void on_press() {}
  // The per-frame update.
  virtual void on_step() {}
  // This entity overlaps one of the kind named by overlap_kind.
  virtual void on_overlap(Entity& /*other*/) {}
  // Lies wholly outside the screen (only when handles_outside is set).
  virtual void on_outside() {}
  // Drawing: by default the image as position, opacity, rotation and scale say.
  virtual void on_draw(Renderer& renderer);
  virtual void vars(VarList& /*out*/) const {}
  // The kind's own state beyond the base fields, listed once for writing, reading and hashing
  // a snapshot (see engine/snapshot.h). A kind whose state is all in the base needs none. It
  // runs on entities that belong to no world yet, so it touches only the entity's own fields.
  virtual void persist(Archive& /*a*/) {}

  // --- Runtime services. ---
  World& world() const { return *world_; }
  KindId kind() const { return kind_; }
  const std::string& kind_name() const;
  bool alive() const { return alive_; }
  // Runs the destruction handler at once; later phases skip the entity.
  void destroy();
  // Runs the per-frame update in the next step phase that begins after this call (for a kind
  // that steps only when asked; other kinds step every frame anyway).
  void ask_step();
  // Fires in the timer phase `frames` frames from now, once; 0 or less disarms.
  void set_timer(int slot, int frames);
  bool timer_armed(int slot) const { return timer_at_[static_cast<size_t>(slot)] != 0; }
  // Frames until the timer fires, 0 when disarmed.
  int timer_left(int slot) const;

  void set_image(std::string_view name);
  void set_image(ImageId image) { image_ = image; }
  ImageId image() const { return image_; }
  const std::string& image_name() const;
  void set_depth(int depth);
  int depth() const { return depth_; }

  // The drawn extent: the image's size times the scale, centred on the position.
  double width() const { return images_->size(image_).w * (xscale < 0 ? -xscale : xscale); }
  double height() const { return images_->size(image_).h * (yscale < 0 ? -yscale : yscale); }
  Box box() const {
    const double hw = width() / 2, hh = height() / 2;
    return {x - hw, y - hh, x + hw, y + hh};
  }
  bool contains(double px, double py) const;
  bool overlaps(const Entity& other) const;
  bool outside_screen() const;
  // Its press handler runs in this frame: the button is held over it and its kind has one.
  bool under_press() const;
  // How the default drawing shows a control under a held press.
  static constexpr double kPressedScale = 0.9;
  static constexpr double kPressedDrop = 2;

  // --- Base state. ---
  double x = 0, y = 0;
  double alpha = 1;  // opacity
  double angle = 0;  // degrees, counterclockwise
  double xscale = 1, yscale = 1;
  bool visible = true;

 private:
  // With the fields above, what the drawing pass reads of every entity, so that a crowd's
  // drawing touches few cache lines of each.
  bool alive_ = true;
  bool draws_itself_ = true;  // its kind overrides on_draw
  ImageId image_ = kNoImage;
  World* world_ = nullptr;

 public:
  Speed hspeed{this}, vspeed{this};
  bool persistent = false;  // survives screen changes
  // Its drawing also keeps what the screen shows up to date (texts that expire, say), so it
  // draws even in a frame whose pictures nobody sees. Set by the creation handler.
  bool draws_unseen = false;
  KindId overlap_kind = kNoKind;
  bool handles_outside = false;

 private:
  friend class World;
  friend class Speed;
  friend class StepInput;
  const ImageCatalog* images_ = nullptr;
  KindId kind_ = kNoKind;
  int depth_ = 0;
  std::array<std::uint64_t, kTimerSlots> timer_at_{};  // frame in which it fires; 0 = off
  std::uint64_t seq_ = 0;                              // creation order
  bool in_draw_order_ = false;
  bool moving_ = false;            // in the world's movement list
  bool steps_when_asked_ = false;  // its kind's update runs only when asked
  bool step_asked_ = false;        // in the world's list of asked updates
};

inline StepInput& StepInput::operator=(double value) {
  if (value != value_ || value != value) {
    value_ = value;
    if (owner_->world_) owner_->ask_step();
  }
  return *this;
}

// The phases whose handler T (or a base between it and Entity) declares: a handler that is not
// overridden is found in Entity itself, so its pointer-to-member has Entity's class type.
template <class T>
constexpr unsigned handlers_of() {
  static_assert(std::is_base_of_v<Entity, T>);
  unsigned mask = 0;
  if constexpr (!std::is_same_v<decltype(&T::on_key), void (Entity::*)(Key)>) mask |= handler::key;
  if constexpr (!std::is_same_v<decltype(&T::on_press), void (Entity::*)()>) mask |= handler::press;
  if constexpr (!std::is_same_v<decltype(&T::on_step), void (Entity::*)()>) {
    if constexpr (requires { requires T::kStepWhenAsked; })
      mask |= handler::step_asked;
    else
      mask |= handler::step;
  }
  if constexpr (!std::is_same_v<decltype(&T::on_overlap), void (Entity::*)(Entity&)>)
    mask |= handler::overlap;
  if constexpr (!std::is_same_v<decltype(&T::on_outside), void (Entity::*)()>)
    mask |= handler::outside;
  if constexpr (!std::is_same_v<decltype(&T::on_draw), void (Entity::*)(Renderer&)>)
    mask |= handler::draw;
  return mask;
}

}  // namespace virus
