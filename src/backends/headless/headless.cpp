/*
 * Answers dialogs from one queue, oldest first, and lists the played sounds from the event log. A
 * dialog uses up an answer even when its kind does not fit, messages included, so a script must
 * queue answers in the order the dialogs open.
 */
#include "backends/headless/headless.h"

namespace virus {

std::optional<DialogAnswer> QueuedDialogs::take() {
  if (answers_.empty()) return std::nullopt;
  const DialogAnswer a = answers_.front();
  answers_.pop_front();
  return a;
}

bool QueuedDialogs::ask_yes_no(std::string_view, const QuestionWording& wording) {
  last_wording_ = {std::string(wording.detail), std::string(wording.yes), std::string(wording.no)};
  const auto a = take();
  return a && a->kind == DialogAnswer::Kind::yes;
}

std::optional<double> QueuedDialogs::ask_integer(std::string_view, double) {
  const auto a = take();
  if (a && a->kind == DialogAnswer::Kind::number) return a->number;
  return std::nullopt;
}

void QueuedDialogs::message(std::string_view) {
  take();
}

std::vector<std::string> HeadlessBackend::played() const {
  std::vector<std::string> out;
  // An event with a count of 3 adds its name three times.
  for (const auto& e : events().events())
    if (e.type == "sound" && e.name != "stop_all")
      for (std::uint64_t i = 0; i < e.count; ++i) out.push_back(e.name);
  return out;
}

}  // namespace virus
