#pragma once
// File writes off the frame: one thread runs them one at a time, in order. A job that waits
// while another runs is replaced by a newer one (each carries the whole file), so a slow disk
// never builds a queue. Without a thread every job runs at once, inside submit.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace virus {

struct WriteOutcome {
  bool ok = true;
  std::string reason;  // why it failed
  int code = 0;        // the job's own classification of a failure
};

class BackgroundWriter {
 public:
  using Job = std::function<WriteOutcome()>;
  struct Finished {
    std::uint64_t tag = 0;  // what submit was given; one per submitted job, replaced ones too
    WriteOutcome outcome;
  };

  explicit BackgroundWriter(bool threaded);
  ~BackgroundWriter();  // finishes every job first
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  bool threaded() const { return threaded_; }
  void submit(std::uint64_t tag, Job job);
  // The jobs done since the last call, in the order they were submitted.
  std::vector<Finished> take_finished();
  // Waits until every submitted job has run.
  void finish();

 private:
  void run();

  const bool threaded_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::optional<Job> waiting_;
  std::vector<std::uint64_t> waiting_tags_;
  bool busy_ = false;
  bool stopping_ = false;
  std::vector<Finished> finished_;
  std::thread thread_;
};

}  // namespace virus
