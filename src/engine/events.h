#pragma once
// The run's log of what the game asked of the world outside: sounds, volume, dialogs, screen
// changes, service calls, browser opens, saves and the end. The state dump reports it.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace virus {

using EventArg = std::variant<std::string, double>;

struct Event {
  std::uint64_t frame = 0;
  std::string type;    // sound, volume, dialog, room, service, browser, save, end
  std::string name;    // sound, room or service call name; browser address
  std::string dialog;  // yes_no, integer, message
  std::string text;
  std::string answer;
  std::vector<EventArg> args;
  bool ok = true;  // a save that failed: false, with its reason in `text`
  std::uint64_t count = 1;
  std::uint64_t last_frame = 0;
};

// A modal dialog: its kind (yes_no, integer, message), its text and the answer it got.
Event dialog_event(std::string_view kind, std::string_view text, std::string answer);

class EventLog {
 public:
  void set_frame(std::uint64_t frame) { frame_ = frame; }
  std::uint64_t frame() const { return frame_; }
  // Identical events in consecutive frames fold into one with a count.
  void record(Event e);
  void record(std::string type, std::string name = {}, std::vector<EventArg> args = {});
  // A log that nothing will read keeps nothing, so a long run's memory stays flat.
  void set_keeping(bool keep);
  bool keeping() const { return keeping_; }
  const std::vector<Event>& events() const { return events_; }
  void clear();

 private:
  std::uint64_t frame_ = 0;
  bool keeping_ = true;
  std::vector<Event> events_;
  std::unordered_map<std::string, size_t> latest_;  // content key -> index
  // A few events that are each the latest of their content key: the controller's per-frame
  // events fold into one of these without a key being built.
  static constexpr size_t kRecent = 8;
  std::vector<size_t> recent_;
  void remember(size_t index);
  void forget(size_t index);
};

}  // namespace virus
