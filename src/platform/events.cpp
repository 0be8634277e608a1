/*
 * Keeps a log of events in which repeats in consecutive frames share one entry. Both record
 * overloads end in the one taking an Event, which finds earlier equal content through latest_, a
 * map from content to position in events_. The two containers must change together.
 */
#include "platform/events.h"

#include <cstdio>

namespace virus {

namespace {
std::string content_key(const Event& e) {
  std::string key = e.type + '\x1f' + e.name + '\x1f' + e.dialog + '\x1f' + e.text + '\x1f' +
                    e.answer + (e.ok ? "" : "\x1f!");
  for (const auto& a : e.args) {
    key += '\x1f';
    if (const auto* s = std::get_if<std::string>(&a)) {
      key += *s;
    } else {
      char buf[40];
      // Seventeen significant digits tell apart any two different finite doubles.
      std::snprintf(buf, sizeof buf, "%.17g", std::get<double>(a));
      key += buf;
    }
  }
  return key;
}
}  // namespace

Event dialog_event(std::string_view kind, std::string_view text, std::string answer) {
  Event e;
  e.type = "dialog";
  e.dialog = std::string(kind);
  e.text = std::string(text);
  e.answer = std::move(answer);
  return e;
}

void EventLog::record(Event e) {
  if (!keeping_) return;
  e.frame = frame_;
  e.last_frame = frame_;
  std::string key = content_key(e);
  if (auto it = latest_.find(key); it != latest_.end()) {
    Event& prev = events_[it->second];
    // Content seen in frames 5, 6 and 7 stays one entry, with frame 5 and last_frame 7. A repeat
    // within frame 7 starts a new entry.
    if (prev.last_frame + 1 == frame_) {
      prev.last_frame = frame_;
      ++prev.count;
      return;
    }
  }
  latest_[std::move(key)] = events_.size();
  events_.push_back(std::move(e));
}

void EventLog::record(std::string type, std::string name, std::vector<EventArg> args) {
  if (!keeping_) return;
  Event e;
  e.type = std::move(type);
  e.name = std::move(name);
  e.args = std::move(args);
  record(std::move(e));
}

void EventLog::set_keeping(bool keep) {
  keeping_ = keep;
  if (!keep) clear();
}

void EventLog::clear() {
  events_.clear();
  latest_.clear();
}

}  // namespace virus
