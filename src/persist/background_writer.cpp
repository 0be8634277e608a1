/*
 * Runs write jobs on one worker thread, or inside submit when there is none. Submit leaves a job
 * in a single waiting slot, the worker takes it with the tags gathered so far, and the outcomes
 * collect until take_finished fetches them. One mutex guards the shared state.
 */
#include "persist/background_writer.h"

namespace virus {

BackgroundWriter::BackgroundWriter(bool threaded) : threaded_(threaded) {
  if (threaded_) thread_ = std::thread([this] { run(); });
}

BackgroundWriter::~BackgroundWriter() {
  if (!threaded_) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void BackgroundWriter::submit(std::uint64_t tag, Job job) {
  if (!threaded_) {
    WriteOutcome outcome = job();
    std::lock_guard lock(mutex_);
    finished_.push_back({tag, std::move(outcome)});
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Overwrites a job not yet started, but its tag stays in the list and gets the newer job's
    // outcome.
    waiting_ = std::move(job);
    waiting_tags_.push_back(tag);
  }
  wake_.notify_one();
}

std::vector<BackgroundWriter::Finished> BackgroundWriter::take_finished() {
  std::lock_guard lock(mutex_);
  std::vector<Finished> out;
  out.swap(finished_);
  return out;
}

void BackgroundWriter::finish() {
  if (!threaded_) return;
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !busy_ && !waiting_; });
}

void BackgroundWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || waiting_; });
    // A job still waiting at shutdown is run before the thread ends.
    if (!waiting_) return;  // stopping with nothing left to write
    Job job = std::move(*waiting_);
    waiting_.reset();
    std::vector<std::uint64_t> tags;
    tags.swap(waiting_tags_);
    busy_ = true;
    // The job runs unlocked, so submit does not wait for the disk; busy_ tells finish that work is
    // still under way.
    lock.unlock();
    WriteOutcome outcome = job();
    lock.lock();
    busy_ = false;
    for (std::uint64_t tag : tags) finished_.push_back({tag, outcome});
    idle_.notify_all();
  }
}

}  // namespace virus
