#pragma once
// The one recording layer every backend sits under: it writes the event log (sounds, volume,
// dialogs, service calls, browser opens) and the draw record of the last frame, then hands each
// call on to the backend that carries it out. A backend of its own records nothing, so a dump
// made in any backend reads the same.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/events.h"
#include "engine/interfaces.h"
#include "engine/recording.h"

namespace virus {

class RecordingBackend : public Renderer,
                         public Audio,
                         public Dialogs,
                         public AdService,
                         public LeaderboardService,
                         public Browser,
                         public ScriptControl {
 public:
  // `inner` carries the calls out; `control` takes the scenario's answers, service state and
  // screenshots (nullptr: a backend without them).
  RecordingBackend(EventLog& events, Backend inner, ScriptControl* control);
  Backend backend() { return {this, this, this, this, this, this}; }

  // Keep the event log and the draw record only where a dump or a test will read them; off,
  // a long run keeps nothing of either.
  void keep_records(bool keep);
  bool keeping_records() const { return keep_draws_; }

  // Called with every dialog's answer (for recording what the player does).
  std::function<void(const DialogAnswer&)> on_dialog_answer;

  // Renderer.
  void begin_frame() override;
  void draw_image(ImageId image, double x, double y, double alpha, double angle, double xscale,
                  double yscale) override;
  using Renderer::draw_text;
  void draw_text(std::string_view text, Font font, Colour colour, double x, double y,
                 TextSize size) override;
  void draw_bar(const Bar& bar) override;
  void add_effect(const Effect& effect) override;
  void clear_effects() override { inner_.renderer->clear_effects(); }
  void end_frame() override;
  bool shows() const override { return keep_draws_ || inner_.renderer->shows(); }

  // Audio.
  void play(std::string_view sound) override;
  void set_volume(double volume) override;
  void stop_all() override;

  // Dialogs.
  using Dialogs::ask_yes_no;
  bool ask_yes_no(std::string_view question, const QuestionWording& wording) override;
  std::optional<double> ask_integer(std::string_view prompt, double default_answer) override;
  void message(std::string_view text) override;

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

  // ScriptControl, handed on.
  void queue_answer(DialogAnswer answer) override;
  void set_service_available(bool available) override;
  bool screenshot(const std::filesystem::path& file) override;
  // What the last frame drew, the effects of the run and the volume.
  const DrawRecord& record() const { return record_; }

 protected:
  EventLog& events() { return events_; }
  const EventLog& events() const { return events_; }

 private:
  void service(std::string name, std::vector<EventArg> args = {});
  void answered(const DialogAnswer& a) {
    if (on_dialog_answer) on_dialog_answer(a);
  }

  EventLog& events_;
  Backend inner_;
  ScriptControl* control_;
  DrawRecord record_;
  bool keep_draws_ = true;
};

}  // namespace virus
