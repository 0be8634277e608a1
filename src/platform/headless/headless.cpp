/*
 * Stands in for a screen, speakers, dialogs and online services by recording calls instead of
 * acting on them. Drawing and the current volume go into record_, while sounds, volume changes,
 * dialogs and service calls become entries in events_. Each dialog takes one answer off the front
 * of answers_, so answers must be queued in the order the dialogs will open.
 */
#include "platform/headless/headless.h"

namespace virus {

void HeadlessBackend::begin_frame() {
  record_.begin_frame();
}

void HeadlessBackend::draw_image(ImageId image, double x, double y, double alpha, double angle,
                                 double xscale, double yscale) {
  record_.images.push_back({image, x, y, alpha, angle, xscale, yscale});
}

void HeadlessBackend::draw_text(std::string_view text, Font font, Colour colour, double x,
                                double y) {
  record_.texts.push_back({std::string(text), font, colour, x, y});
}

void HeadlessBackend::draw_bar(const Bar& bar) {
  record_.bars.push_back(bar);
}

void HeadlessBackend::add_effect(const Effect& effect) {
  record_.add_effect(effect);
}

void HeadlessBackend::play(std::string_view sound) {
  events_.record("sound", std::string(sound));
}

void HeadlessBackend::set_volume(double volume) {
  record_.volume = volume;
  events_.record("volume", {}, {volume});
}

void HeadlessBackend::stop_all() {
  events_.record("sound", "stop_all");
}

std::vector<std::string> HeadlessBackend::played() const {
  std::vector<std::string> out;
  // Merged entries are expanded by count, so the list follows entry order, not time: A then B in
  // each of two consecutive frames puts A's repeats before B's.
  for (const auto& e : events_.events())
    if (e.type == "sound" && e.name != "stop_all")
      for (std::uint64_t i = 0; i < e.count; ++i) out.push_back(e.name);
  return out;
}

bool HeadlessBackend::ask_yes_no(std::string_view question, const QuestionWording& wording) {
  last_wording_ = {std::string(wording.detail), std::string(wording.yes), std::string(wording.no)};
  bool yes = false;
  // An answer of another kind is used up too and counts as no, as does an empty queue.
  if (!answers_.empty()) {
    yes = answers_.front().kind == DialogAnswer::Kind::yes;
    answers_.pop_front();
  }
  events_.record(dialog_event("yes_no", question, yes ? "yes" : "no"));
  return yes;
}

std::optional<double> HeadlessBackend::ask_integer(std::string_view prompt, double) {
  std::optional<double> result;
  if (!answers_.empty()) {
    // A queued answer that is not a number is used up and reads as a cancel; the default answer
    // plays no part.
    if (answers_.front().kind == DialogAnswer::Kind::number) result = answers_.front().number;
    answers_.pop_front();
  }
  events_.record(dialog_event("integer", prompt, result ? number_text(*result) : "cancel"));
  return result;
}

void HeadlessBackend::message(std::string_view text) {
  // A message uses up an answer too: with a single yes queued, a message followed by a question
  // leaves the question answered no.
  if (!answers_.empty()) answers_.pop_front();
  events_.record(dialog_event("message", text, "ok"));
}

void HeadlessBackend::service(std::string name, std::vector<EventArg> args) {
  events_.record("service", std::move(name), std::move(args));
}

void HeadlessBackend::start(std::string_view ad_unit_id) {
  service("ads.start", {std::string(ad_unit_id)});
}
void HeadlessBackend::add_banner(std::string_view ad_unit_id, int size_code, double x, double y) {
  banner_ = true;
  service("ads.add_banner", {std::string(ad_unit_id), double(size_code), x, y});
}
void HeadlessBackend::remove_banner() {
  banner_ = false;
  service("ads.remove_banner");
}
bool HeadlessBackend::is_logged_in() {
  service("leaderboard.is_logged_in");
  // Login state and availability share one flag. login() does not raise it;
  // set_service_available() can, and logout() lowers it.
  return available_;
}
void HeadlessBackend::login() {
  service("leaderboard.login");
}
bool HeadlessBackend::is_available() {
  service("leaderboard.is_available");
  return available_;
}
void HeadlessBackend::post_score(std::string_view board_id, double value) {
  service("leaderboard.post_score", {std::string(board_id), value});
}
void HeadlessBackend::show() {
  service("leaderboard.show");
}
void HeadlessBackend::logout() {
  available_ = false;
  service("leaderboard.logout");
}
void HeadlessBackend::open(std::string_view url) {
  Event e;
  e.type = "browser";
  e.name = std::string(url);
  // The link is only logged, under its own type rather than through service().
  events_.record(std::move(e));
}

}  // namespace virus
