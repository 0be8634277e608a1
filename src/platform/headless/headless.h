#pragma once
// The backend with no window and no audio device. It records what the game draws, plays, asks
// and calls, answers dialogs from a queue, and reports the leaderboard service as a test sets it.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/interfaces.h"
#include "platform/recording.h"

namespace virus {

class HeadlessBackend final : public Renderer,
                              public Audio,
                              public Dialogs,
                              public AdService,
                              public LeaderboardService,
                              public Browser,
                              public ScriptControl {
 public:
  explicit HeadlessBackend(EventLog& events) : events_(events) {}
  Backend backend() { return {this, this, this, this, this, this}; }

  // Renderer: keeps what the last frame drew; effects are counted over the run.
  void begin_frame() override;
  void draw_image(ImageId image, double x, double y, double alpha, double angle, double xscale,
                  double yscale) override;
  void draw_text(std::string_view text, Font font, Colour colour, double x, double y) override;
  void draw_bar(const Bar& bar) override;
  void add_effect(const Effect& effect) override;
  void end_frame() override {}

  // Audio.
  void play(std::string_view sound) override;
  void set_volume(double volume) override;
  void stop_all() override;

  // Dialogs, answered from the queue; with nothing queued a dialog is cancelled.
  using Dialogs::ask_yes_no;
  bool ask_yes_no(std::string_view question, const QuestionWording& wording) override;
  std::optional<double> ask_integer(std::string_view prompt, double default_answer) override;
  void message(std::string_view text) override;
  void queue_answer(DialogAnswer answer) override { answers_.push_back(answer); }
  // How the last yes/no question was worded (shown only, so not an event).
  struct Wording {
    std::string detail, yes, no;
  };
  const Wording& last_wording() const { return last_wording_; }

  // Outside services.
  void start(std::string_view ad_unit_id) override;
  void add_banner(std::string_view ad_unit_id, int size_code, double x, double y) override;
  void remove_banner() override;
  bool is_logged_in() override;
  void login() override;
  bool is_available() override;
  void post_score(std::string_view board_id, double value) override;
  void show() override;
  void logout() override;
  void open(std::string_view url) override;
  void set_service_available(bool available) override { available_ = available; }

  // What was recorded.
  const DrawRecord& record() const override { return record_; }
  const std::vector<DrawnText>& texts() const { return record_.texts; }
  const std::vector<Bar>& bars() const { return record_.bars; }
  const std::vector<DrawnImage>& images() const { return record_.images; }
  const std::map<std::string, long>& effect_counts() const { return record_.effect_counts; }
  const std::vector<Effect>& frame_effects() const { return record_.frame_effects; }
  double volume() const { return record_.volume; }
  bool banner_shown() const { return banner_; }
  std::vector<std::string> played() const;  // sound names over the run

 private:
  void service(std::string name, std::vector<EventArg> args = {});
  EventLog& events_;
  DrawRecord record_;
  std::deque<DialogAnswer> answers_;
  Wording last_wording_;
  bool available_ = false;
  bool banner_ = false;
};

}  // namespace virus
