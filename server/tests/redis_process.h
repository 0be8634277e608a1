/*
 * Runs real redis-server processes for the tests and talks to them over loopback through hiredis.
 * A RedisProcess forks a server with its own port and folder and waits until it answers PING; its
 * destructor stops the server first and deletes the folder after. RedisCluster starts three of
 * them with cluster options, joins them with redis-cli and waits until all report a good state.
 * Neither constructor throws when a server fails to come up, so callers ask ready() or ok() before
 * use.
 */
#pragma once
// A throwaway redis-server on a free loopback port, in its own folder, stopped at the end.
#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace board::testing {

inline bool redis_installed() {
  return std::system("command -v redis-server >/dev/null 2>&1") == 0;
}

// Binding to port 0 lets the kernel pick an unused port, and getsockname reads back which one. The
// socket never listens and is closed before the return, so the number is found but not reserved.
inline int free_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// A port whose cluster bus port (10000 above) is free too.
inline int free_cluster_port() {
  for (;;) {
    int p = free_loopback_port();
    // A port such as 60000 would need bus port 70000, past the 16-bit range, so another one is
    // drawn.
    if (p + 10000 > 65535) continue;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(p + 10000));
    bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (free) return p;
  }
}

// Sends one command to exactly this node on a fresh connection and follows no redirect. Error
// replies come back as their text, integers as decimal digits; a nil or array reply and a failed
// connection all give an empty string.
inline std::string redis_answer(int port, const std::vector<std::string>& args) {
  timeval t{1, 0};
  redisContext* c = redisConnectWithTimeout("127.0.0.1", port, t);
  std::string out;
  if (c && !c->err) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const auto& a : args) argv.push_back(a.data()), lens.push_back(a.size());
    auto* r = static_cast<redisReply*>(
        redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()));
    if (r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS ||
              r->type == REDIS_REPLY_ERROR))
      out.assign(r->str, r->len);
    if (r && r->type == REDIS_REPLY_INTEGER) out = std::to_string(r->integer);
    if (r) freeReplyObject(r);
  }
  redisFree(c);
  return out;
}

class RedisProcess {
 public:
  // `extra` adds options, such as those of a cluster node.
  explicit RedisProcess(std::vector<std::string> extra = {}, int port = 0)
      : port_(port ? port : free_loopback_port()) {
    dir_ = std::filesystem::temp_directory_path() /
           ("virus-board-redis-" + std::to_string(getpid()) + "-" + std::to_string(port_));
    std::filesystem::create_directories(dir_);
    // The empty save rule and the disabled append-only file keep the data in memory only. `extra`
    // goes last, after these defaults.
    std::vector<std::string> args = {
        "redis-server", "--bind", "127.0.0.1", "--port",     std::to_string(port_), "--save", "",
        "--appendonly", "no",     "--dir",     dir_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      execvp("redis-server", argv.data());
      // Reached only when exec fails. _exit ends the forked copy of the test program without
      // running its exit handlers or flushing its buffers a second time.
      _exit(127);
    }
    // Up to 100 tries with 50 ms between them, so about five seconds when connections are refused
    // at once.
    for (int i = 0; i < 100 && !ready(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~RedisProcess() {
    // After a failed fork pid_ is -1, and kill(-1) would signal every process this user may
    // signal. waitpid makes sure the server has ended before its folder goes.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  RedisProcess(const RedisProcess&) = delete;
  RedisProcess& operator=(const RedisProcess&) = delete;

  int port() const { return port_; }
  bool ready() const {
    timeval t{0, 200000};
    redisContext* c = redisConnectWithTimeout("127.0.0.1", port_, t);
    bool ok = false;
    if (c && !c->err) {
      auto* r = static_cast<redisReply*>(redisCommand(c, "PING"));
      ok = r && r->type == REDIS_REPLY_STATUS;
      if (r) freeReplyObject(r);
    }
    redisFree(c);
    return ok;
  }

 private:
  int port_;
  pid_t pid_ = -1;
  std::filesystem::path dir_;
};

// Three cluster nodes on loopback, every slot served, stopped at the end.
class RedisCluster {
 public:
  RedisCluster() {
    for (int i = 0; i < 3; ++i)
      nodes_.push_back(std::make_unique<RedisProcess>(
          std::vector<std::string>{"--cluster-enabled", "yes", "--cluster-node-timeout", "2000"},
          free_cluster_port()));
    std::string create = "redis-cli --cluster create";
    for (auto& n : nodes_) create += " 127.0.0.1:" + std::to_string(n->port());
    create += " --cluster-yes >/dev/null 2>&1";
    if (std::system(create.c_str()) != 0) return;
    // All nodes must report a good state in the same pass: ok_ starts each pass as true and one
    // other answer clears it.
    for (int i = 0; i < 200 && !ok_; ++i) {
      ok_ = true;
      for (auto& n : nodes_)
        ok_ = ok_ && redis_answer(n->port(), {"CLUSTER", "INFO"}).find("cluster_state:ok") !=
                         std::string::npos;
      if (!ok_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  bool ok() const { return ok_; }
  int port(std::size_t i) const { return nodes_[i]->port(); }
  std::size_t size() const { return nodes_.size(); }

 private:
  std::vector<std::unique_ptr<RedisProcess>> nodes_;
  bool ok_ = false;
};

}  // namespace board::testing
