// The HTTP front against clients that misbehave: slow, flooding, pipelining, cut short.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "api.h"
#include "http_server.h"
#include "sqlite_storage.h"
#include "tokens.h"

namespace board {
namespace {

using namespace std::chrono_literals;

// A raw loopback connection: the tests need to send what no proper client would.
class Raw {
 public:
  // The outcome of connect() is only recorded, so a test that depends on the connection has to
  // check connected() itself.
  explicit Raw(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Raw() { close(fd_); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;
  bool connected() const { return connected_; }
  // send() may take only part of the bytes, so the loop drops what went out and offers the rest.
  // MSG_NOSIGNAL turns a write to a closed peer into a false return; without it SIGPIPE would end
  // the test process.
  bool send_all(std::string_view s) {
    while (!s.empty()) {
      ssize_t n = ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Everything until the peer closes, or `count` answers have come, or the wait runs out.
  std::string read(std::chrono::milliseconds wait, int count = 1) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + wait;
    // What is counted is status lines, not finished answers: the last body holds only what arrived
    // along with or before the status line that ended the loop.
    while (answers(out) < count) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      // This must come before poll(), which takes a negative timeout as "wait for ever".
      if (left <= 0ms) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[65536];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      // An orderly end (0) and a reset (-1) both count as closed; running out of time does not set
      // the flag.
      if (n <= 0) {
        closed_ = true;
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  bool closed() const { return closed_; }
  static int answers(const std::string& s) {
    int n = 0;
    for (auto at = s.find("HTTP/1.1 "); at != std::string::npos; at = s.find("HTTP/1.1 ", at + 1))
      ++n;
    return n;
  }

 private:
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
};

// A whole server on a free port over its own SQLite file, whose stop can be timed.
class Front {
 public:
  explicit Front(HttpConfig http = {}) {
    init_crypto();
    static int counter = 0;
    file_ = std::filesystem::temp_directory_path() /
            ("front" + std::to_string(getpid()) + "_" + std::to_string(++counter) + ".sqlite");
    store_ = std::make_unique<SqliteStorage>(file_.string());
    ApiConfig config;
    // Each client here shares the loopback address, so rate limits would mix 429s into the answers
    // under test.
    config.address_rate = 0;
    config.token_rate = 0;
    api_ = std::make_unique<Api>(*store_, config);
    server_ = std::make_unique<HttpServer>(*api_, std::move(http));
    // Port 0 lets the system pick a free port; bind() returns the one it got.
    port_ = server_->bind("127.0.0.1", 0, false);
    // serve() blocks, so it runs on a thread of its own. A future is used because it can be waited
    // on with a limit, which a thread's join() cannot.
    served_ = std::async(std::launch::async, [this] { server_->serve(); });
    while (!server_->running()) std::this_thread::yield();
  }
  ~Front() {
    // The order matters: serve() has to return before its server is destroyed, and the store has
    // to be closed before its files are removed.
    stop();
    server_.reset();
    store_.reset();
    for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file_.string() + suffix);
  }
  // True when serve() returned within `wait`.
  bool stop(std::chrono::milliseconds wait = 10s) {
    // get() below leaves the future invalid, so the destructor's call after a successful stop in
    // the test ends here. After a timeout the future stays valid and the next call waits again.
    if (!served_.valid()) return true;
    server_->stop();
    bool done = served_.wait_for(wait) == std::future_status::ready;
    if (done) served_.get();
    return done;
  }
  int port() const { return port_; }
  // One request on a fresh connection: the status line's code, or 0.
  int probe(const std::string& path = "/healthz") {
    Raw c(port_);
    if (!c.send_all("GET " + path + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")) return 0;
    std::string got = c.read(3s);
    // "HTTP/1.1 " is nine characters, so the code of "HTTP/1.1 200 OK" is at 9 to 11.
    return got.starts_with("HTTP/1.1 ") ? std::stoi(got.substr(9, 3)) : 0;
  }

 private:
  std::filesystem::path file_;
  std::unique_ptr<Storage> store_;
  std::unique_ptr<Api> api_;
  std::unique_ptr<HttpServer> server_;
  std::future<void> served_;
  int port_ = 0;
};

// Clients that send a header byte now and then, as long as the test runs.
class Dripping {
 public:
  Dripping(int port, int count) {
    for (int i = 0; i < count; ++i) {
      clients_.push_back(std::make_unique<Raw>(port));
      clients_.back()->send_all("GET /v1/boards/kills/top HTTP/1.1\r\n");
    }
    // Started last, since the loop walks clients_ without a lock and the list must not grow any
    // more.
    thread_ = std::thread([this] {
      while (!done_) {
        // The result is ignored: a client the server has cut off must not stop the others from
        // dripping.
        for (auto& c : clients_) c->send_all("X");
        std::this_thread::sleep_for(100ms);
      }
    });
  }
  ~Dripping() {
    done_ = true;
    thread_.join();
  }

 private:
  std::vector<std::unique_ptr<Raw>> clients_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST(HttpFront, SlowClientsHoldNoWorkerWhileOthersAreAnswered) {
  // If a slow client held a store thread, two would be enough to block the board request, and
  // probe() would give 0 after its three seconds.
  for (int slow : {8, 64}) {
    HttpConfig http;
    http.store_threads = 2;  // far fewer than the slow clients
    Front f(std::move(http));
    Dripping drip(f.port(), slow);
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(f.probe(), 200) << slow << " slow clients";
      // /healthz is answered on the I/O thread while the board needs the store's pool, so both
      // paths are tried.
      EXPECT_EQ(f.probe("/v1/boards/kills/top"), 200) << slow << " slow clients";
    }
    // Idle keep-alive clients are no different.
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < slow; ++i) {
      idle.push_back(std::make_unique<Raw>(f.port()));
      // Without "Connection: close" an HTTP/1.1 connection stays open after its answer, which is
      // what makes these clients idle ones.
      idle.back()->send_all("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
      EXPECT_EQ(Raw::answers(idle.back()->read(3s)), 1);
    }
    EXPECT_EQ(f.probe("/v1/boards/kills/top"), 200) << slow << " idle keep-alive clients";
  }
}

TEST(HttpFront, AMillionHeaderLinesAreAnswered431AndTheServerServesOn) {
  Front f;
  Raw flood(f.port());
  ASSERT_TRUE(flood.connected());
  // The header never ends, so the answer has to come while lines still arrive. Sending has its own
  // thread so that the answer is read meanwhile; the loop ends early once the server closes and
  // send_all() fails.
  std::thread sender([&] {
    std::string head = "GET /healthz HTTP/1.1\r\nHost: t\r\n";
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += "X-Pad: abcdefgh\r\n";
    flood.send_all(head);
    for (int i = 0; i < 1000 && flood.send_all(lines); ++i) {
    }
  });
  std::string got = flood.read(10s);
  sender.join();
  EXPECT_TRUE(got.starts_with("HTTP/1.1 431")) << got.substr(0, 80);
  EXPECT_NE(got.find("\"headers_too_large\""), std::string::npos);
  EXPECT_EQ(f.probe(), 200);
  EXPECT_EQ(f.probe("/v1/boards/kills/top"), 200);
}

TEST(HttpFront, TooLongATargetIs414WithItsOwnCode) {
  Front f;
  for (std::size_t length : {5000u, 40000u}) {  // past the target limit, then the header limit
    Raw c(f.port());
    c.send_all("GET /" + std::string(length, 'a') + " HTTP/1.1\r\nHost: t\r\n\r\n");
    std::string got = c.read(3s);
    EXPECT_TRUE(got.starts_with("HTTP/1.1 414")) << length << ": " << got.substr(0, 80);
    EXPECT_NE(got.find("\"uri_too_long\""), std::string::npos) << length;
  }
}

TEST(HttpFront, PipelinedRequestsAreAllAnsweredInOrder) {
  Front f;
  Raw c(f.port());
  // Answered on the I/O thread, on the store's pool, and refused: each in its turn.
  const std::vector<std::pair<std::string, std::string>> asks = {
      {"/healthz", "200"}, {"/v1/boards/kills/top", "200"}, {"/nothing", "404"}, {"/readyz", "200"},
      {"/metrics", "200"}, {"/v1/boards/x/top", "404"}};
  std::string all;
  for (int round = 0; round < 4; ++round)
    for (const auto& [path, code] : asks) all += "GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n";
  // All 24 requests go out before any answer is read, so quick answers have to wait behind those
  // that need the store.
  ASSERT_TRUE(c.send_all(all));
  std::string got = c.read(5s, 4 * static_cast<int>(asks.size()));
  std::vector<std::string> codes;
  for (auto at = got.find("HTTP/1.1 "); at != std::string::npos; at = got.find("HTTP/1.1 ", at + 1))
    codes.push_back(got.substr(at + 9, 3));
  ASSERT_EQ(codes.size(), 4 * asks.size());
  // The six asks repeat, so answer 8 belongs to asks[2], the 404.
  for (std::size_t i = 0; i < codes.size(); ++i)
    EXPECT_EQ(codes[i], asks[i % asks.size()].second) << "answer " << i;
}

TEST(HttpFront, ARequestThatTakesTooLongIsCut) {
  HttpConfig http;
  http.request_timeout = 300ms;
  Front f(std::move(http));
  Dripping drip(f.port(), 1);
  Raw c(f.port());
  // Ten bytes are announced and one is sent, so the request stays unfinished.
  c.send_all("POST /v1/players HTTP/1.1\r\nHost: t\r\nContent-Length: 10\r\n\r\n{");
  c.read(5s);
  // read() stops at a first status line without seeing a later close, so this holds only if the
  // connection ended with no answer before it.
  EXPECT_TRUE(c.closed()) << "a body that never comes ends the connection";
  EXPECT_EQ(f.probe(), 200);
}

TEST(HttpFront, StopEndsTheServerWithSlowClientsHeld) {
  HttpConfig http;
  http.shutdown_grace = 500ms;
  Front f(std::move(http));
  Dripping drip(f.port(), 16);
  Raw idle(f.port());
  idle.send_all("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(Raw::answers(idle.read(3s)), 1);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(f.stop(5s)) << "serve() returned";
  // The first read stopped at its answer; this second one is needed to notice the close.
  idle.read(1s);
  EXPECT_TRUE(idle.closed());
}

}  // namespace
}  // namespace board
