#include "http_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

#include "log.h"

namespace board {

namespace {
thread_local std::chrono::steady_clock::time_point t_started{};

Request from_httplib(const httplib::Request& req) {
  Request r;
  r.method = req.method;
  r.path = req.path;
  // From the request line itself: the library also files a form body under its parameters.
  auto q = req.target.find('?');
  if (q != std::string::npos) r.query = req.target.substr(q + 1);
  r.authorization = req.get_header_value("Authorization");
  r.body = req.body;
  r.remote_addr = req.remote_addr;
  return r;
}

void to_httplib(const Response& res, httplib::Response& out) {
  out.status = res.status;
  for (const auto& [k, v] : res.headers) out.set_header(k, v);
  if (!res.body.empty()) out.set_content(res.body, "application/json");
}

// Errors the library answers itself (a request line it cannot read, a body over the limit).
std::string_view code_for(int status) {
  switch (status) {
    case 404:
      return "not_found";
    case 405:
      return "method_not_allowed";
    case 413:
      return "too_large";
    case 503:
      return "unavailable";
    default:
      return "bad_request";
  }
}
}  // namespace

HttpServer::HttpServer(Api& api, int threads)
    : api_(api), server_(std::make_unique<httplib::Server>()) {
  auto n = static_cast<std::size_t>(std::max(1, threads));
  server_->new_task_queue = [n] { return new httplib::ThreadPool(n); };
  server_->set_payload_max_length(kBodyLimit);
  server_->set_tcp_nodelay(true);  // headers and body go out as separate writes
  server_->set_keep_alive_max_count(1000);
  server_->set_read_timeout(5, 0);
  server_->set_write_timeout(5, 0);

  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    to_httplib(api_.handle(from_httplib(req)), res);
  };
  for (auto add : {&httplib::Server::Get, &httplib::Server::Post, &httplib::Server::Put,
                   &httplib::Server::Patch, &httplib::Server::Delete, &httplib::Server::Options})
    (server_.get()->*add)(".*", handler);

  server_->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    t_started = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->set_error_handler([this](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    Response e = error_response(res.status, code_for(res.status), "the request was refused");
    to_httplib(e, res);
    res.set_header("Cache-Control", "no-store");
    if (!api_.config().cors_origin.empty())
      res.set_header("Access-Control-Allow-Origin", api_.config().cors_origin);
  });
  // Method, path, status and timing only: no headers, no query, no body.
  server_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    if (!log_enabled(LogLevel::info)) return;
    nlohmann::json fields = {{"method", req.method},
                             {"path", req.path},
                             {"status", res.status},
                             {"addr", req.remote_addr}};
    if (t_started != std::chrono::steady_clock::time_point{}) {
      fields["ms"] =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_started)
              .count();
      t_started = {};
    }
    log_event(LogLevel::info, "request", std::move(fields));
  });
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port, bool reuse_port) {
  server_->set_socket_options([reuse_port](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (reuse_port) setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  });
  if (port == 0) return server_->bind_to_any_port(host);
  return server_->bind_to_port(host, port) ? port : -1;
}

void HttpServer::serve() {
  server_->listen_after_bind();
}
void HttpServer::stop() {
  server_->stop();
}
bool HttpServer::running() const {
  return server_->is_running();
}

}  // namespace board
