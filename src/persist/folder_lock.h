#pragma once
// One copy of the game writes a data folder at a time: an advisory lock (flock) on the folder
// itself, held while the game runs and let go by the system when the process ends however it
// ends. A copy that finds the folder held may ask for it: it puts a request file in the folder,
// the holder sees it, stops writing and lets go, and the asking copy takes the lock.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace virus {

class FolderLock {
 public:
  explicit FolderLock(std::filesystem::path dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // The name of the request file another copy leaves to take the folder over.
  static constexpr const char* kRequest = "take-over.request";

  // Takes the lock when no other copy holds it; true when this copy holds it.
  bool try_lock();
  // Waits until the holder lets go, checking every `poll`; false when `stop` said so first.
  bool wait(const std::function<bool()>& stop,
            std::chrono::milliseconds poll = std::chrono::milliseconds(100));
  // Asks the holder to let go and waits at most `timeout` for it.
  bool take_over(std::chrono::milliseconds timeout);
  bool held() const { return held_; }

  // While held: when another copy asks, `hand_over` runs on a watcher thread (it returns once
  // this copy writes no more) and the lock is let go.
  void on_take_over(std::function<void()> hand_over);

 private:
  void release();
  void watch();

  std::filesystem::path dir_;
  int fd_ = -1;
  std::atomic<bool> held_{false};
  std::function<void()> hand_over_;
  std::mutex mutex_;  // the fd while the watcher may let go
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

}  // namespace virus
