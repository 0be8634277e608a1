/*
 * Stands between the game and the backend that does the work, passing each call on and noting it
 * on the way. Drawing goes to the draw record, and only while records are kept; sounds, dialogs,
 * services and browser opens go to the event log. Calls without an answer are noted before they
 * are passed on, while dialogs are noted afterwards, because their event holds the answer. Script
 * control is passed on without a note.
 */
#include "services/recording_backend.h"

namespace virus {

// The log is held by reference and `control` by plain pointer, so both must outlive this object.
// The services in `inner` are called without a null check; only `control` may be null.
RecordingBackend::RecordingBackend(EventLog& events, Backend inner, ScriptControl* control)
    : events_(events), inner_(inner), control_(control) {}

// Switches the log and the draw record together. Turning them off also drops what the draw record
// has gathered so far, effects included.
void RecordingBackend::keep_records(bool keep) {
  keep_draws_ = keep;
  events_.set_keeping(keep);
  if (!keep) {
    // The volume is set once and not drawn again each frame, so it is carried over the reset;
    // otherwise the record would show the default until the next set_volume.
    const double volume = record_.volume;
    record_ = DrawRecord{};
    record_.volume = volume;
  }
}

// --- Renderer. ---

void RecordingBackend::begin_frame() {
  // The record turns to the new frame here and not in end_frame, so a finished frame can still be
  // read from record() until the next one begins.
  if (keep_draws_) record_.begin_frame();
  inner_.renderer->begin_frame();
}

void RecordingBackend::draw_image(ImageId image, double x, double y, double alpha, double angle,
                                  double xscale, double yscale) {
  if (keep_draws_) record_.images.push_back({image, x, y, alpha, angle, xscale, yscale});
  inner_.renderer->draw_image(image, x, y, alpha, angle, xscale, yscale);
}

void RecordingBackend::draw_text(std::string_view text, Font font, Colour colour, double x,
                                 double y, TextSize size) {
  // The view may not outlive the call, so the record takes its own copy of the text.
  if (keep_draws_) record_.texts.push_back({std::string(text), font, colour, x, y, size});
  inner_.renderer->draw_text(text, font, colour, x, y, size);
}

void RecordingBackend::draw_bar(const Bar& bar) {
  if (keep_draws_) record_.bars.push_back(bar);
  inner_.renderer->draw_bar(bar);
}

void RecordingBackend::add_effect(const Effect& effect) {
  if (keep_draws_) record_.add_effect(effect);
  inner_.renderer->add_effect(effect);
}

void RecordingBackend::end_frame() {
  inner_.renderer->end_frame();
}

// --- Audio. ---

void RecordingBackend::play(std::string_view sound) {
  // The log gets the event even when keeping is off; set_keeping has told it what to do with it.
  events_.record("sound", std::string(sound));
  inner_.audio->play(sound);
}

void RecordingBackend::set_volume(double volume) {
  record_.volume = volume;  // the dump's volume, kept even when nothing else is
  events_.record("volume", {}, {volume});
  inner_.audio->set_volume(volume);
}

void RecordingBackend::stop_all() {
  // Logged under the same type as a played sound, with "stop_all" in the place of the sound's
  // name, so stops and sounds stand in one sequence.
  events_.record("sound", "stop_all");
  inner_.audio->stop_all();
}

// --- Dialogs: logged with the answer they got. ---

bool RecordingBackend::ask_yes_no(std::string_view question, const QuestionWording& wording) {
  // The answer has to come first: the event is written with it, and on_dialog_answer then runs
  // with the event already logged.
  const bool yes = inner_.dialogs->ask_yes_no(question, wording);
  events_.record(dialog_event("yes_no", question, yes ? "yes" : "no"));
  answered({yes ? DialogAnswer::Kind::yes : DialogAnswer::Kind::no});
  return yes;
}

std::optional<double> RecordingBackend::ask_integer(std::string_view prompt,
                                                    double default_answer) {
  const std::optional<double> result = inner_.dialogs->ask_integer(prompt, default_answer);
  // The test is whether there is a value, not what it is: an entered 0 is logged as a number, and
  // only an empty result as "cancel".
  events_.record(dialog_event("integer", prompt, result ? number_text(*result) : "cancel"));
  answered(result ? DialogAnswer{DialogAnswer::Kind::number, *result}
                  : DialogAnswer{DialogAnswer::Kind::cancel});
  return result;
}

void RecordingBackend::message(std::string_view text) {
  inner_.dialogs->message(text);
  events_.record(dialog_event("message", text, "ok"));
  answered({DialogAnswer::Kind::ok});
}

// --- Outside services. ---

void RecordingBackend::service(std::string name, std::vector<EventArg> args) {
  events_.record("service", std::move(name), std::move(args));
}

void RecordingBackend::start(std::string_view ad_unit_id) {
  service("ads.start", {std::string(ad_unit_id)});
  inner_.ads->start(ad_unit_id);
}

void RecordingBackend::add_banner(std::string_view ad_unit_id, int size_code, double x, double y) {
  service("ads.add_banner", {std::string(ad_unit_id), double(size_code), x, y});
  inner_.ads->add_banner(ad_unit_id, size_code, x, y);
}

void RecordingBackend::remove_banner() {
  service("ads.remove_banner");
  inner_.ads->remove_banner();
}

bool RecordingBackend::is_logged_in() {
  // Queries are logged as well as actions, so each time the game asks adds an event; the answer
  // itself is not logged.
  service("leaderboard.is_logged_in");
  return inner_.leaderboard->is_logged_in();
}

void RecordingBackend::login() {
  service("leaderboard.login");
  inner_.leaderboard->login();
}

bool RecordingBackend::is_available() {
  service("leaderboard.is_available");
  return inner_.leaderboard->is_available();
}

void RecordingBackend::post_score(std::string_view board_id, double value) {
  service("leaderboard.post_score", {std::string(board_id), value});
  inner_.leaderboard->post_score(board_id, value);
}

void RecordingBackend::show() {
  service("leaderboard.show");
  inner_.leaderboard->show();
}

void RecordingBackend::logout() {
  service("leaderboard.logout");
  inner_.leaderboard->logout();
}

void RecordingBackend::open(std::string_view url) {
  // A browser open has its own event type with the address as its name, unlike the ad and
  // leaderboard calls, which share the type "service".
  Event e;
  e.type = "browser";
  e.name = std::string(url);
  events_.record(std::move(e));
  inner_.browser->open(url);
}

// --- Script control. ---

void RecordingBackend::queue_answer(DialogAnswer answer) {
  // Without a script control the answer is dropped silently.
  if (control_) control_->queue_answer(answer);
}

void RecordingBackend::set_service_available(bool available) {
  if (control_) control_->set_service_available(available);
}

bool RecordingBackend::screenshot(const std::filesystem::path& file) {
  // False both when there is no script control and when it could not take the picture.
  return control_ && control_->screenshot(file);
}

}  // namespace virus
