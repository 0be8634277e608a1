#pragma once
// The backend with no window and no audio device: the recording layer over do-nothing twins of
// every facility. It records what the game draws, plays, asks and calls, answers dialogs from a
// queue, and reports the leaderboard service as a test sets it.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/events.h"
#include "engine/interfaces.h"
#include "engine/recording.h"
#include "services/recording_backend.h"

namespace virus {

// Draws and plays nothing.
class NullRenderer final : public Renderer {
 public:
  void begin_frame() override {}
  void draw_image(ImageId, double, double, double, double, double, double) override {}
  void draw_text(std::string_view, Font, Colour, double, double, TextSize) override {}
  void draw_bar(const Bar&) override {}
  void add_effect(const Effect&) override {}
  void end_frame() override {}
  bool shows() const override { return false; }
};

class NullAudio final : public Audio {
 public:
  void play(std::string_view) override {}
  void set_volume(double) override {}
  void stop_all() override {}
};

// Dialogs answered from a queue; with nothing queued a dialog is cancelled (a question: no).
class QueuedDialogs final : public Dialogs {
 public:
  void queue(DialogAnswer answer) { answers_.push_back(answer); }
  using Dialogs::ask_yes_no;
  bool ask_yes_no(std::string_view question, const QuestionWording& wording) override;
  std::optional<double> ask_integer(std::string_view prompt, double default_answer) override;
  void message(std::string_view text) override;
  // How the last yes/no question was worded: shown only, so it is no event.
  struct Wording {
    std::string detail, yes, no;
  };
  const Wording& last_wording() const { return last_wording_; }

 private:
  std::optional<DialogAnswer> take();
  std::deque<DialogAnswer> answers_;
  Wording last_wording_;
};

// Services that go nowhere: the leaderboard is as available as a scenario sets it (a logout
// logs it out), the banner is only remembered.
class NullServices final : public AdService, public LeaderboardService, public Browser {
 public:
  void start(std::string_view) override {}
  void add_banner(std::string_view, int, double, double) override { banner_ = true; }
  void remove_banner() override { banner_ = false; }
  bool is_logged_in() override { return available_; }
  void login() override {}
  bool is_available() override { return available_; }
  void post_score(std::string_view, double) override {}
  void show() override {}
  void logout() override { available_ = false; }
  void open(std::string_view) override {}

  void set_available(bool available) { available_ = available; }
  bool banner_shown() const { return banner_; }

 private:
  bool available_ = false;
  bool banner_ = false;
};

// The twins together, with the script's controls over them.
class NullBackend final : public ScriptControl {
 public:
  Backend backend() { return {&renderer, &audio, &dialogs, &services, &services, &services}; }
  void queue_answer(DialogAnswer answer) override { dialogs.queue(answer); }
  void set_service_available(bool available) override { services.set_available(available); }

  NullRenderer renderer;
  NullAudio audio;
  QueuedDialogs dialogs;
  NullServices services;
};

namespace detail {
// Built before the recording layer that wraps it.
struct HeadlessTwins {
  NullBackend twins;
};
}  // namespace detail

class HeadlessBackend final : private detail::HeadlessTwins, public RecordingBackend {
 public:
  explicit HeadlessBackend(EventLog& events) : RecordingBackend(events, twins.backend(), &twins) {}
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  // What was recorded.
  const std::vector<DrawnText>& texts() const { return record().texts; }
  const std::vector<Bar>& bars() const { return record().bars; }
  const std::vector<DrawnImage>& images() const { return record().images; }
  const std::map<std::string, long>& effect_counts() const { return record().effect_counts; }
  const std::vector<Effect>& frame_effects() const { return record().frame_effects; }
  double volume() const { return record().volume; }
  bool banner_shown() const { return twins.services.banner_shown(); }
  // As the scenario set it, without a call that the event log would record.
  bool service_available() { return twins.services.is_available(); }
  const QueuedDialogs::Wording& last_wording() const { return twins.dialogs.last_wording(); }
  std::vector<std::string> played() const;  // sound names over the run
};

}  // namespace virus
