#pragma once
// One person of the outbreak screen's crowd: healthy until a splash infects it, then it sickens
// on its 10-frame tick, releases blobs of its own and dies into a corpse.
#include <array>

#include "core/game.h"

namespace virus {

class Human : public GameEntity {
 public:
  static constexpr int kTickTimer = 0;
  static constexpr int kGuardTimer = 1;
  static constexpr int kFirstTick = 30;
  static constexpr int kTickFrames = 10;
  static constexpr int kGuardFrames = 15;
  static constexpr double kBlobCountdown = 500;
  // Where the infection's glow and mark stand, from the human's centre.
  static constexpr double kGlowDy = 18;
  static constexpr double kMarkDx = 13, kMarkDy = -15;
  // The image follows health and immunity alone: it is chosen again only after they change.
  static constexpr bool kStepWhenAsked = true;

  void on_create() override;
  void on_timer(int slot) override;
  void on_step() override;
  void on_press() override;
  void on_destroy() override;
  // An infected human stands in a glow of the virus's colour and wears its small mark, so
  // that the player sees who carries the virus before the sickness shows.
  void on_draw(Renderer& renderer) override;
  void vars(VarList& out) const override;
  void persist(Archive& a) override;

  bool infected() const { return acid > 0; }
  // The tick's body; public so tests can run one tick at a chosen moment.
  void tick();

  double acid = 0;  // infection load; 0 healthy; first, as the drawing reads it
  double nation = 1;
  StepInput hp_max{this};
  StepInput hp{this};
  StepInput resist{this};
  double toxic = 0;  // ticks until the next blob, counted only while infected
  ClickGuard guard{kGuardTimer};

 private:
  // The images of this human's nation: three immunity bands of four health images each.
  std::array<std::array<ImageId, 4>, 3> images_{};
  // The infection's glow and mark by display colour; [0] for no colour of the virus.
  std::array<ImageId, 6> glow_{}, mark_{};
};

// The image family (1..9) of a nation and immunity; 0 for a nation outside 1..3.
int human_family(double nation, double resist);
// 0 for the _100 image, 1 _75, 2 _50, 3 _25.
int health_band(double hp, double hp_max);

// The humans' health formula by climate: base per dev and the whole draw's range.
struct HealthRule {
  double per_dev = 0;
  double range = 0;
};
HealthRule health_rule(double climate);

}  // namespace virus
