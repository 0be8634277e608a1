#pragma once
// The coach: a short line for a new player at the moments the first outbreaks turn on (the first
// DNA pickup, a blob left waiting, the vaccine past half, a lost outbreak, points to spend). It
// only reads the game and draws: it never writes the state, creates an entity or draws from the
// game's random source, so a run plays the same with it or without it. What it remembers (on or
// off, the tips already shown) belongs to the device, kept by the host, never in the save.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/game.h"

namespace virus {

enum class Tip { dna, blob, vaccine, lost, points };
inline constexpr std::array kTips{Tip::dna, Tip::blob, Tip::vaccine, Tip::lost, Tip::points};

// The tip's name in the device's settings ("dna", "blob", ...).
std::string_view tip_name(Tip tip);
std::optional<Tip> tip_named(std::string_view name);
// The tip's lines in a language (1 English, 2 Russian); none for another language.
std::vector<std::string_view> tip_lines(Tip tip, double lang);

// What the device keeps for the coach.
struct CoachMemory {
  bool on = true;
  std::set<std::string> shown;  // tip names
};

// Where a tip's panel stands: across the screen, `top` its upper edge.
struct TipPanel {
  double top = 0, height = 0;
};

class Coach {
 public:
  // A tip shows this long at most; it goes sooner when its moment has passed.
  static constexpr std::uint64_t kShowFrames = 210;
  // A blob that has waited this long for a tap is about to burst by itself.
  static constexpr int kBlobWaitingLeft = 300;

  explicit Coach(CoachMemory memory = {}) : memory_(std::move(memory)) {}
  // Told once for each tip as it first shows, so that the host can remember it.
  std::function<void(Tip)> on_shown;

  bool on() const { return memory_.on; }
  void set_on(bool on);
  const CoachMemory& memory() const { return memory_; }
  std::optional<Tip> showing() const { return showing_; }
  const TipPanel& panel() const { return panel_; }

  // Once a frame, from the controller's drawing: ends the tip whose moment has passed, starts
  // the first one whose moment has come, and draws the one showing.
  void frame(const Game& game, Renderer& r);

 private:
  bool due(const Game& game, Tip tip) const;
  TipPanel place(const Game& game, Tip tip) const;

  CoachMemory memory_;
  std::optional<Tip> showing_;
  std::uint64_t since_ = 0;
  TipPanel panel_;
};

// Draws the coach over every screen's own texts.
void install_coach(Game& game, std::shared_ptr<Coach> coach);

}  // namespace virus
