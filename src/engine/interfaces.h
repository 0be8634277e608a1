#pragma once
// What the game asks of a backend: drawing, sound, modal dialogs and the outside services.
// The headless backend records every call; the desktop backend carries them out.
#include <optional>
#include <string>
#include <string_view>

#include "engine/images.h"
#include "engine/types.h"

namespace virus {

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void begin_frame() = 0;
  // Centred on (x, y); angle in degrees, counterclockwise.
  virtual void draw_image(ImageId image, double x, double y, double alpha, double angle,
                          double xscale, double yscale) = 0;
  // (x, y) is the top-left corner of the text's first line; blanks are drawn as they stand.
  virtual void draw_text(std::string_view text, Font font, Colour colour, double x, double y,
                         TextSize size) = 0;
  void draw_text(std::string_view text, Font font, Colour colour, double x, double y) {
    draw_text(text, font, colour, x, y, TextSize::normal);
  }
  virtual void draw_bar(const Bar& bar) = 0;
  virtual void add_effect(const Effect& effect) = 0;
  // A new screen opens: effects still playing belong to the old one.
  virtual void clear_effects() {}
  virtual void end_frame() = 0;
  // False when nothing will ever see or read what is drawn (headless, no record kept): a frame
  // may then leave the entities' pictures undrawn.
  virtual bool shows() const { return true; }
};

class Audio {
 public:
  virtual ~Audio() = default;
  virtual void play(std::string_view sound) = 0;
  virtual void set_volume(double volume) = 0;  // 0..1, global
  virtual void stop_all() = 0;
};

// How a yes/no question is put to the player: a line under the question that says what a yes
// costs, and the two answers in the player's language. No is the default answer.
struct QuestionWording {
  std::string_view detail;
  std::string_view yes = "Yes";
  std::string_view no = "No";
};

// Blocking calls: no frame runs while one is open.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The question is what the event log records; the wording is only shown.
  virtual bool ask_yes_no(std::string_view question, const QuestionWording& wording) = 0;
  bool ask_yes_no(std::string_view question) { return ask_yes_no(question, QuestionWording{}); }
  // nullopt when cancelled.
  virtual std::optional<double> ask_integer(std::string_view prompt, double default_answer) = 0;
  virtual void message(std::string_view text) = 0;
};

class AdService {
 public:
  virtual ~AdService() = default;
  virtual void start(std::string_view ad_unit_id) = 0;
  virtual void add_banner(std::string_view ad_unit_id, int size_code, double x, double y) = 0;
  virtual void remove_banner() = 0;
};

class LeaderboardService {
 public:
  virtual ~LeaderboardService() = default;
  virtual bool is_logged_in() = 0;
  virtual void login() = 0;
  virtual bool is_available() = 0;
  virtual void post_score(std::string_view board_id, double value) = 0;
  virtual void show() = 0;
  virtual void logout() = 0;
};

class Browser {
 public:
  virtual ~Browser() = default;
  virtual void open(std::string_view url) = 0;
};

// One backend's set of facilities, chosen once in main.
struct Backend {
  Renderer* renderer = nullptr;
  Audio* audio = nullptr;
  Dialogs* dialogs = nullptr;
  AdService* ads = nullptr;
  LeaderboardService* leaderboard = nullptr;
  Browser* browser = nullptr;
};

}  // namespace virus
