#pragma once
// Verifier workers: threads of their own, never the ones that serve requests. Each takes the
// next ready segment from the queue, replays it under the caps, applies the outcome exactly
// once and feeds the boards from the verified state alone.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage.h"
#include "verify/verifier.h"
#include "verify/verify_store.h"

namespace board::verify {

struct WorkerConfig {
  int threads = 1;
  std::chrono::milliseconds lease{30000};  // a killed worker's segment goes again after this
  ReplayCaps caps;
  int keep_recordings = 5;  // per player, besides those the top rows show
  std::int64_t watched_rows = 100;
  std::int64_t frame_slack = 600;  // frames beyond what the wall time allows at 60 a second
  std::chrono::milliseconds idle{50};
  std::string name = "worker";  // unique per process on a shared store
};

// Decides one segment: the pure part of a worker, also what the benchmark runs.
Decision decide(const Segment& s, const std::optional<PlaySession>& session,
                const Progress& progress, const WorkerConfig& config,
                std::function<void()> heartbeat = {});

class Verifiers {
 public:
  Verifiers(VerifyStore& store, Storage& boards, WorkerConfig config);
  ~Verifiers();
  Verifiers(const Verifiers&) = delete;
  Verifiers& operator=(const Verifiers&) = delete;
  void start();
  void stop();
  // A segment was queued: wake an idle worker.
  void wake();
  // Takes and finishes one segment; false when none was ready.
  bool run_one(const std::string& worker);
  std::uint64_t done() const { return done_; }

 private:
  void loop(int n);
  void feed_boards(const Segment& s, const Decision& d);

  VerifyStore& store_;
  Storage& boards_;
  WorkerConfig config_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stopping_{false};
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  std::atomic<std::uint64_t> done_{0};
};

}  // namespace board::verify
