#pragma once
// The short-lived entities that carry the infection (blob, splash, blood mark), the click
// marker and the speech bubble.
#include "core/game.h"

namespace virus {

// The colour blobs and infection marks are shown in: fake_colour when it is 1..5, else c.
double display_colour(const GameState& s);
// The ring colour of a display colour; false for one outside 1..5.
bool ring_colour(double display, Colour& out);

// d = the human's resist - the virus's resist; the chance that u + v > d for two draws out of 100.
double infection_chance(double d);
// Two fresh draws out of 100, u and v: infected when u > human_resist - virus_resist - v.
bool infection_test(Rng& rng, double human_resist, double virus_resist);

// Placed by a press or released by a human; bursts into a splash after 450 frames or when
// pressed.
class SpreadBubble : public GameEntity {
 public:
  static constexpr int kBurstFrames = 450;
  void on_create() override;
  void on_timer(int slot) override;
  void on_step() override;
  void on_press() override;
  void on_destroy() override;
};

// One frame at double size: every human under it is tested for infection.
class Splash : public GameEntity {
 public:
  void on_create() override;
  void on_timer(int slot) override;
  void on_overlap(Entity& other) override;
};

// A fading mark of one successful infection.
class InfectionMark : public GameEntity {
 public:
  void on_create() override;
  void on_step() override;
};

// A fading mark of one frame of a press.
class PressMark : public GameEntity {
 public:
  void on_create() override;
  void on_step() override;
};

// A remark of a human with high immunity; some remarks are heard only in their own country.
class Remark : public GameEntity {
 public:
  void on_create() override;
  void on_step() override;
  void on_press() override;
  void on_outside() override;
};

}  // namespace virus
