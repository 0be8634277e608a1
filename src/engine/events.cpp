#include "engine/events.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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
      std::snprintf(buf, sizeof buf, "%.17g", std::get<double>(a));
      key += buf;
    }
  }
  return key;
}

// Equal content in the strict sense: numbers equal bit for bit. Such events have equal content
// keys; the converse need not hold, so a miss here still goes by the key.
bool same_content(const Event& a, const Event& b) {
  if (a.type != b.type || a.name != b.name || a.dialog != b.dialog || a.text != b.text ||
      a.answer != b.answer || a.ok != b.ok || a.args.size() != b.args.size())
    return false;
  for (size_t i = 0; i < a.args.size(); ++i) {
    const EventArg& x = a.args[i];
    const EventArg& y = b.args[i];
    if (x.index() != y.index()) return false;
    if (const auto* s = std::get_if<std::string>(&x)) {
      if (*s != std::get<std::string>(y)) return false;
    } else if (std::memcmp(&std::get<double>(x), &std::get<double>(y), sizeof(double)) != 0) {
      return false;
    }
  }
  return true;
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
  // Each remembered event is the latest of its key, so folding into it is what the key would do.
  for (const size_t i : recent_) {
    Event& prev = events_[i];
    if (prev.last_frame + 1 == frame_ && same_content(prev, e)) {
      prev.last_frame = frame_;
      ++prev.count;
      return;
    }
  }
  e.frame = frame_;
  e.last_frame = frame_;
  auto [it, added] = latest_.try_emplace(content_key(e), events_.size());
  if (!added) {
    Event& prev = events_[it->second];
    if (prev.last_frame + 1 == frame_) {
      prev.last_frame = frame_;
      ++prev.count;
      remember(it->second);
      return;
    }
    forget(it->second);  // no longer the latest of its key
    it->second = events_.size();
  }
  events_.push_back(std::move(e));
  remember(events_.size() - 1);
}

void EventLog::remember(size_t index) {
  if (std::find(recent_.begin(), recent_.end(), index) != recent_.end()) return;
  if (recent_.size() == kRecent) recent_.erase(recent_.begin());
  recent_.push_back(index);
}

void EventLog::forget(size_t index) {
  std::erase(recent_, index);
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
  recent_.clear();
}

}  // namespace virus
