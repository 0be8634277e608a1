// The score-server client loads libcurl itself, the first time it talks to a server: a game
// that never shares its boards runs without it, one that does still posts and reads.
#include <gtest/gtest.h>

#include "support/test_world.h"

#ifdef VIRUS_HAVE_SDL
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <vector>

#include "net/board_client.h"

namespace virus {
namespace {

// A score server on 127.0.0.1 that answers one request per connection and notes each.
class TinyServer {
 public:
  TinyServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, so the system picks a free one and parallel runs do not collide;
    // getsockname() then tells which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // On failure port_ stays 0 and no thread starts, which the test checks before it goes on.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 8) != 0) return;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TinyServer() {
    // Shutting the socket down makes the blocked accept() fail, which ends serve(). Joining first
    // would wait forever.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> requests() const {
    // The server thread may be appending, so callers get a copy made under the lock.
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    // close(c) is the loop's step, so a continue in the body closes the connection too.
    for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0; close(c)) {
      std::string in;
      char buf[4096];
      // The headers, then as much body as they announce.
      for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) {
        in.append(buf, size_t(n));
        const size_t end = in.find("\r\n\r\n");
        // A read may end anywhere, so reading goes on until the blank line that ends the headers
        // has arrived.
        if (end == std::string::npos) continue;
        const size_t cl = in.find("Content-Length: ");
        // 16 is the length of "Content-Length: "; stoul stops at the line end. Without that header
        // the body counts as empty.
        const size_t body = cl == std::string::npos ? 0 : std::stoul(in.substr(cl + 16));
        // The 4 is the blank line's own length: headers ending at 100 with a body of 20 need 124
        // bytes.
        if (in.size() >= end + 4 + body) break;
      }
      {
        std::lock_guard lock(mutex_);
        // Noted before the reply is sent, so a client that has its answer finds its request in the
        // list.
        requests_.push_back(in);
      }
      std::string status = "200 OK", body = "{}";
      // rfind from position 0 tests for a prefix. A posted score matches neither branch and gets
      // the plain 200 with an empty object.
      if (in.rfind("POST /v1/players ", 0) == 0) {
        status = "201 Created";
        body = R"({"player_id":"p1","token":"secret","tag":"#0001"})";
      } else if (in.rfind("GET /v1/boards/kills", 0) == 0) {
        body = R"({"rows":[{"rank":1,"name_id":3,"tag":"#0001","score":42,"me":true}]})";
      }
      const std::string out = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n" +
                              "Content-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
      if (write(c, out.data(), out.size()) < 0) continue;
    }
  }
  int fd_ = -1, port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

TEST(DesktopBoardClient, LoadsLibcurlOnFirstContactAndStillPostsAndReads) {
  // Each test runs in a process of its own: nothing has loaded libcurl yet.
  EXPECT_EQ(dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD), nullptr);
  TinyServer server;
  ASSERT_GT(server.port(), 0);
  test::TempDir dir;
  {
    BoardClient client({"http://127.0.0.1:" + std::to_string(server.port()),
                        dir.path(),
                        {{"Kills", "kills"}},
                        50});
    client.post("Kills", 42, 3);
    // Fatal on a timeout, as the checks below need the finished exchange.
    ASSERT_TRUE(client.wait_idle(5000));
    EXPECT_TRUE(client.online());
    EXPECT_EQ(client.queued(), 0u);
    EXPECT_EQ(client.tag(), "#0001");
    const auto board = client.board("Kills");
    ASSERT_TRUE(board.has_value());
    ASSERT_EQ(board->top.size(), 1u);
    EXPECT_EQ(board->top[0].score, 42);
  }
  const auto requests = server.requests();
  const auto score = std::find_if(requests.begin(), requests.end(), [](const std::string& r) {
    return r.rfind("POST /v1/boards/kills/scores", 0) == 0;
  });
  ASSERT_NE(score, requests.end());
  // The token comes from the server's reply to the player registration, so the score was sent
  // after that reply was read.
  EXPECT_NE(score->find("Authorization: Bearer secret"), std::string::npos);
  EXPECT_NE(score->find(R"("score":42)"), std::string::npos);
  // RTLD_NOLOAD only reports a library already in the process, so the check cannot load it itself.
  EXPECT_NE(dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

}  // namespace
}  // namespace virus

#else
TEST(DesktopBoardClient, NeedsTheDesktopBuild) {
  GTEST_SKIP() << "built without the desktop backend";
}
#endif
