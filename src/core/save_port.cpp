/*
 * Keeps the save record in memory and plays back queued failures and notices. Each save leaves one
 * result, and the take functions hand over what has gathered and leave their lists empty.
 */
#include "core/save_port.h"

namespace virus {

bool MemorySaves::load(GameState& s) {
  if (!start_) return false;
  apply_record(*start_, s);
  last_ = *start_;
  return true;
}

void MemorySaves::save(const GameState& s, std::uint64_t frame) {
  ++saves_;
  SaveResult r;
  r.frame = frame;
  // Each queued failure uses up one save, oldest first, and last_ keeps the previous good record.
  if (!failures_.empty()) {
    r.ok = false;
    r.reason = std::move(failures_.front());
    failures_.erase(failures_.begin());
  } else {
    last_ = take_snapshot(s);
  }
  last_failed_ = !r.ok;
  results_.push_back(std::move(r));
}

std::vector<SaveResult> MemorySaves::take_results() {
  std::vector<SaveResult> out;
  out.swap(results_);
  return out;
}

std::vector<SaveNotice> MemorySaves::take_notices() {
  std::vector<SaveNotice> out;
  out.swap(notices_);
  return out;
}

void MemorySaves::notify(SaveNotice n, std::string detail) {
  details_[static_cast<int>(n)] = std::move(detail);
  notices_.push_back(n);
}

}  // namespace virus
