#include "persist/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace virus {

FolderLock::FolderLock(std::filesystem::path dir) : dir_(std::move(dir)) {}

FolderLock::~FolderLock() {
  stopping_ = true;
  if (watcher_.joinable()) watcher_.join();
  release();
}

void FolderLock::release() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor lets the lock go
  fd_ = -1;
  held_ = false;
}

bool FolderLock::try_lock() {
  std::lock_guard lock(mutex_);
  if (held_) return true;
#ifdef __EMSCRIPTEN__
  // One process, no advisory locks: the page keeps to one tab itself (web/storage.js).
  held_ = true;
  return true;
#endif
  if (fd_ < 0) fd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return false;
  int r;
  do r = ::flock(fd_, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r != 0) return false;
  held_ = true;
  // A request older than this hold was meant for a copy that has gone.
  std::error_code ec;
  std::filesystem::remove(dir_ / kRequest, ec);
  return true;
}

bool FolderLock::wait(const std::function<bool()>& stop, std::chrono::milliseconds poll) {
  while (!try_lock()) {
    if (stop && stop()) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

bool FolderLock::take_over(std::chrono::milliseconds timeout) {
  if (try_lock()) return true;
  const auto request = dir_ / kRequest;
  {
    const int fd = ::open(request.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
  }
  const auto until = std::chrono::steady_clock::now() + timeout;
  const bool got = wait([until] { return std::chrono::steady_clock::now() >= until; },
                        std::chrono::milliseconds(20));
  std::error_code ec;
  std::filesystem::remove(request, ec);  // met, or void once this copy gives up
  return got;
}

void FolderLock::on_take_over(std::function<void()> hand_over) {
  hand_over_ = std::move(hand_over);
#ifdef __EMSCRIPTEN__
  return;  // no threads, and nobody to ask for the folder
#endif
  if (!watcher_.joinable()) watcher_ = std::thread([this] { watch(); });
}

void FolderLock::watch() {
  const auto request = dir_ / kRequest;
  while (!stopping_) {
    std::error_code ec;
    if (held_ && std::filesystem::exists(request, ec)) {
      if (hand_over_) hand_over_();
      release();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace virus
