#pragma once
// The HTTP side of the server: cpp-httplib carries requests to the Api and logs each one.
#include <memory>
#include <string>

#include "api.h"

namespace httplib {
class Server;
}

namespace board {

class HttpServer {
 public:
  HttpServer(Api& api, int threads);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Port 0 picks a free one. `reuse_port` lets several processes share one port.
  // Returns the bound port, or -1.
  int bind(const std::string& host, int port, bool reuse_port);
  void serve();  // until stop()
  void stop();
  bool running() const;

 private:
  Api& api_;
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace board
