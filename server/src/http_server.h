#pragma once
// The HTTP side of the server, event-driven on Boost.Beast: a connection that waits holds no
// thread. A few I/O threads read and write every connection; the store's calls, which block,
// run on a bounded pool of their own, so a slow store never stalls the reading of requests.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "address.h"
#include "api.h"

namespace board {

struct HttpConfig {
  int io_threads = 4;
  int store_threads = 16;                // store calls running at once
  std::size_t queue_limit = 4096;        // requests waiting for the store; beyond: 503
  std::size_t header_limit = 16 * 1024;  // request line and headers; beyond: 431 (or 414)
  std::size_t target_limit = 4096;       // the request line's target; beyond: 414
  std::size_t max_connections = 20000;
  // From the first byte a request may take (and idle keep-alive before it) to its last byte.
  std::chrono::milliseconds request_timeout{10000};
  std::chrono::milliseconds write_timeout{10000};
  // SIGTERM lets answers in progress go out for this long, then closes what is left.
  std::chrono::milliseconds shutdown_grace{3000};
  ProxyTrust proxies;  // peers whose X-Forwarded-For names the client
};

class HttpServer {
 public:
  HttpServer(Api& api, HttpConfig config = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Port 0 picks a free one. `reuse_port` lets several processes share one port.
  // Returns the bound port, or -1.
  int bind(const std::string& host, int port, bool reuse_port);
  void serve();  // until stop() has closed every connection (or its grace ran out)
  void stop();   // from any thread
  bool running() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace board
