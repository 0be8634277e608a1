/*
 * Serves the Api over HTTP with one event loop per I/O thread and a separate thread pool for calls
 * that may block on the store. An accepted socket becomes a session bound to one loop, which reads
 * a request, has it answered in place or on the pool, writes the answer, then reads again or
 * closes. Sessions are kept alive by the handlers they have pending; the server lists them only
 * weakly, so that shutdown can reach them. bind() must succeed before serve(), which blocks until
 * stop() has let the loops run dry.
 */
#include "http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "log.h"
#include "metrics.h"

namespace board {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

class Session;

class HttpServer::Impl {
 public:
  // Members initialise in declaration order, so config is filled before the thread counts are read
  // from it. A count of zero or less becomes one.
  Impl(Api& a, HttpConfig c)
      : api(a),
        config(std::move(c)),
        pool(static_cast<std::size_t>(std::max(1, this->config.store_threads))),
        ios(make_contexts(std::max(1, this->config.io_threads))),
        acceptor(*ios[0]),
        grace(*ios[0]) {
    // Without a guard, run() would return at once on a context that has no connection yet, and its
    // thread would be gone.
    for (auto& io : ios) guards.emplace_back(io->get_executor());
  }

  // One context per I/O thread, each connection on one of them: no hand-off between threads
  // inside a request, which under load costs a wake-up each.
  static std::vector<std::unique_ptr<asio::io_context>> make_contexts(int n) {
    std::vector<std::unique_ptr<asio::io_context>> out;
    for (int i = 0; i < n; ++i) out.push_back(std::make_unique<asio::io_context>(1));
    return out;
  }
  // Once its guard is reset, each context's run() returns as soon as its remaining handlers are
  // done. The reset is posted so that it happens on the context's own thread.
  void release() {
    for (auto& io : ios)
      asio::post(*io, [this, g = &io - &ios[0]] { guards[static_cast<std::size_t>(g)].reset(); });
  }

  void accept();
  void stop();
  void add(Session* s, const std::shared_ptr<Session>& p);
  void remove(Session* s);
  Metrics& metrics() { return api.metrics(); }

  Api& api;
  HttpConfig config;
  // Declared ahead of the contexts: a session whose last handler is dropped with its context
  // still finds them.
  std::mutex mutex;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  std::atomic<bool> listening{false};
  std::atomic<bool> stopping{false};
  std::atomic<bool> killed{false};    // the grace ran out: queued store calls are dropped
  std::atomic<bool> finished{false};  // serve() returned: nothing runs the contexts any more
  asio::thread_pool pool;
  std::vector<std::unique_ptr<asio::io_context>> ios;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  // Needs no lock: accept() first runs before the other threads start, and after that only from
  // the acceptor's handler on ios[0].
  std::size_t next_io = 0;
  tcp::acceptor acceptor;
  asio::steady_timer grace;
};

namespace {

// Refusals made in this layer never pass through Api::handle(), so the common headers are added
// here.
Response refusal(Api& api, int status, std::string_view code, std::string_view message) {
  Response r = error_response(status, code, message);
  api.decorate(r);
  return r;
}

}  // namespace

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(HttpServer::Impl& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)), buffer_(64 * 1024) {
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) {
      auto a = ep.address();
      // An IPv4 client that arrives on an IPv6 socket is written in plain IPv4 form, so it has the
      // same address text either way.
      peer_ = a.is_v6() && a.to_v6().is_v4_mapped()
                  ? asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string()
                  : a.to_string();
    }
    stream_.socket().set_option(tcp::no_delay(true), ec);
    server_.metrics().open_connections.fetch_add(1);
  }
  // Runs wherever the last reference is dropped, which can be a pool thread; remove() therefore
  // locks.
  ~Session() {
    server_.metrics().open_connections.fetch_sub(1);
    server_.remove(this);
  }

  // accept() runs on ios[0], while this session may belong to another context, so the first read
  // is dispatched there.
  void start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

  // On the session's thread: a connection waiting for a request goes now; one whose answer is
  // being made closes once it is sent.
  void shut() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (self->reading_) self->close();
    });
  }
  void kill() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->close(); });
  }

 private:
  void read() {
    // Catches a shutdown that began while a keep-alive answer was being written, when shut() left
    // the connection alone.
    if (server_.stopping) return close();
    // A parser serves one message only, so each request gets a fresh one. buffer_ stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.config.header_limit));
    parser_->body_limit(kBodyLimit);
    // One deadline covers both the idle wait for a request and reading all of it.
    stream_.expires_after(server_.config.request_timeout);
    reading_ = true;
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    reading_ = false;
    // Timing starts once the request has been read, so it includes the wait for a pool thread but
    // not a slow upload.
    started_ = Clock::now();
    if (ec == http::error::header_limit) {
      // Still on the request line: the target alone is too long.
      auto data = buffer_.data();
      std::string_view seen(static_cast<const char*>(data.data()), data.size());
      bool line_done = seen.find('\n') != std::string_view::npos;
      return refuse(line_done ? 431 : 414, line_done ? "headers_too_large" : "uri_too_long",
                    line_done ? "the request's headers are too large" : "the URL is too long");
    }
    if (ec == http::error::body_limit)
      return refuse(413, "too_large", "the body is larger than 4 KiB");
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
        ec == asio::error::eof)
      return close();
    if (ec) {
      // bad_target only stands in for its category here: any HTTP parsing error gets a 400, while
      // other errors just close the connection.
      if (ec.category() == http::make_error_code(http::error::bad_target).category())
        return refuse(400, "bad_request", "the request could not be read");
      return close();
    }
    auto req = parser_->release();
    if (req.target().size() > server_.config.target_limit)
      return refuse(414, "uri_too_long", "the URL is too long");

    Request r;
    r.method = std::string(req.method_string());
    std::string_view target(req.target().data(), req.target().size());
    // "/a?b=1" gives the path "/a" and the query "b=1". Without a '?', q is npos and substr takes
    // the whole target.
    auto q = target.find('?');
    r.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
    r.authorization = std::string(req[http::field::authorization]);
    r.body = std::move(req.body());
    std::string forwarded;
    // The header may be repeated; the values are joined in order into one comma-separated list.
    for (auto [it, end] = req.equal_range("X-Forwarded-For"); it != end; ++it) {
      if (!forwarded.empty()) forwarded += ',';
      forwarded.append(it->value().data(), it->value().size());
    }
    r.remote_addr = server_.config.proxies.client(peer_, forwarded);
    keep_alive_ = req.keep_alive() && !server_.stopping;
    // Copies for answer(), because r itself may be moved to the pool before then.
    route_ = route_of(r.path);
    method_ = r.method;
    path_ = r.path;
    addr_ = r.remote_addr;

    // Answered on the I/O thread, ahead of the queue check, so these requests still work when the
    // store queue is full.
    if (!server_.api.needs_store(r)) return answer(server_.api.handle(r));
    auto& depth = server_.metrics().queue_depth;
    // The depth counts store calls both waiting and running. With a limit of 100, a request that
    // finds 100 is turned away, but its connection can go on, since its body was read.
    if (static_cast<std::size_t>(depth.load()) >= server_.config.queue_limit) {
      server_.metrics().refused_busy();
      Response busy = refusal(server_.api, 503, "busy", "the server is busy; try again soon");
      busy.headers.emplace_back("Retry-After", "1");
      return answer(std::move(busy));
    }
    depth.fetch_add(1);
    // The answer is posted back because the stream and the session's fields belong to the
    // session's own thread.
    asio::post(server_.pool, [self = shared_from_this(), r = std::move(r)]() mutable {
      // A dropped call must still lower the depth it raised.
      if (self->server_.killed) return self->server_.metrics().queue_depth.fetch_sub(1), void();
      Response res = self->server_.api.handle(r);
      self->server_.metrics().queue_depth.fetch_sub(1);
      asio::post(self->stream_.get_executor(),
                 [self, res = std::move(res)]() mutable { self->answer(std::move(res)); });
    });
  }

  // The fields may still describe the previous request on this connection, so they are cleared
  // before answer() logs them.
  void refuse(int status, std::string_view code, std::string_view message) {
    keep_alive_ = false;
    linger_ = true;
    route_ = Route::other;
    method_.clear();
    path_.clear();
    addr_ = peer_;
    answer(refusal(server_.api, status, code, message));
  }

  void answer(Response res) {
    if (server_.stopping) keep_alive_ = false;
    double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    server_.metrics().request(route_, res.status, seconds);
    // Method, path, status and timing only: no headers, no query, no body.
    if (log_enabled(LogLevel::info))
      log_event(LogLevel::info, "request",
                {{"method", method_},
                 {"path", path_},
                 {"status", res.status},
                 {"addr", addr_},
                 {"ms", seconds * 1000}});
    // The response is a member because async_write refers to it until its handler runs. 11 means
    // HTTP/1.1.
    response_.emplace(static_cast<http::status>(res.status), 11);
    for (const auto& [k, v] : res.headers) response_->set(k, v);
    if (!res.body.empty() && response_->find(http::field::content_type) == response_->end())
      response_->set(http::field::content_type, "application/json");
    response_->body() = std::move(res.body);
    response_->keep_alive(keep_alive_);
    // Sets Content-Length from the body, so it must follow the body's assignment.
    response_->prepare_payload();
    stream_.expires_after(server_.config.write_timeout);
    http::async_write(stream_, *response_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        self->response_.reset();
                        if (ec) return self->close();
                        if (self->linger_) return self->linger();
                        if (!self->keep_alive_) return self->close();
                        self->read();
                      });
  }

  // After a refusal the client may still be sending: read and drop it for a moment before
  // closing, or the kernel's reset would destroy the answer before the client reads it.
  void linger() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    // Set once and not renewed by drain(), so a client that keeps sending is still cut off after
    // two seconds.
    stream_.expires_after(std::chrono::seconds(2));
    drain();
  }
  void drain() {
    stream_.async_read_some(asio::buffer(discard_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->close();
                              self->drain();
                            });
  }

  // Closing makes pending operations finish with an error, and their handlers then let go of the
  // session. Errors from shutdown are ignored, as the peer may already be gone.
  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  HttpServer::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::string_body>> response_;
  std::array<char, 16 * 1024> discard_;
  std::string peer_;
  bool reading_ = false;
  bool keep_alive_ = false;
  bool linger_ = false;
  Clock::time_point started_{};
  Route route_ = Route::other;
  std::string method_, path_, addr_;
};

void HttpServer::Impl::add(Session* s, const std::shared_ptr<Session>& p) {
  std::lock_guard lock(mutex);
  sessions.emplace(s, p);
}

void HttpServer::Impl::remove(Session* s) {
  std::lock_guard lock(mutex);
  sessions.erase(s);
  // The last session to go ends the grace period early. Timers are not thread-safe, hence the post
  // to ios[0]; after serve() has returned nothing would run it.
  if (stopping && sessions.empty() && !finished) asio::post(*ios[0], [this] { grace.cancel(); });
}

void HttpServer::Impl::accept() {
  // Connections go round the contexts in turn: with three, 0, 1, 2, 0. The chosen one runs the
  // session for its whole life.
  auto& io = *ios[next_io++ % ios.size()];
  acceptor.async_accept(io, [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      // Over the limit the socket is closed without an answer, and accepting goes on.
      if (static_cast<std::size_t>(metrics().open_connections.load()) >= config.max_connections) {
        socket.close(ec);
      } else {
        auto s = std::make_shared<Session>(*this, std::move(socket));
        add(s.get(), s);
        s->start();
      }
    }
    accept();
  });
}

void HttpServer::Impl::stop() {
  asio::post(*ios[0], [this] {
    // Makes a second stop() do nothing.
    if (stopping.exchange(true)) return;
    beast::error_code ec;
    acceptor.close(ec);
    listening = false;
    // Declared outside the lock's scope: dropping a last reference runs ~Session, which takes the
    // same mutex and would deadlock under it.
    std::vector<std::shared_ptr<Session>> open;
    {
      std::lock_guard lock(mutex);
      for (auto& [raw, weak] : sessions)
        if (auto s = weak.lock()) open.push_back(std::move(s));
    }
    for (auto& s : open) s->shut();
    if (open.empty()) return release();
    grace.expires_after(config.shutdown_grace);
    // Runs both when the grace period expires and when remove() cancels it; in the latter case
    // there is normally nobody left to kill.
    grace.async_wait([this](beast::error_code) {
      std::vector<std::shared_ptr<Session>> left;
      {
        std::lock_guard lock(mutex);
        for (auto& [raw, weak] : sessions)
          if (auto s = weak.lock()) left.push_back(std::move(s));
      }
      killed = true;
      for (auto& s : left) s->kill();
      release();
    });
  });
}

HttpServer::HttpServer(Api& api, HttpConfig config)
    : impl_(std::make_unique<Impl>(api, std::move(config))) {}

// Waits for store calls still on the pool, since they use the Api and impl_.
HttpServer::~HttpServer() {
  impl_->pool.join();
}

// Returns the port actually bound, which matters when port 0 lets the system choose, or -1 on
// failure. The host must be a literal address; names are not resolved.
int HttpServer::bind(const std::string& host, int port, bool reuse_port) {
  beast::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  if (ec) return -1;
  tcp::endpoint ep(address, static_cast<unsigned short>(port));
  auto& a = impl_->acceptor;
  a.open(ep.protocol(), ec);
  if (ec) return -1;
  a.set_option(asio::socket_base::reuse_address(true), ec);
  if (reuse_port) {
    int yes = 1;
    // Has to be set before bind() to let several sockets share the port.
    if (setsockopt(a.native_handle(), SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes) != 0) return -1;
  }
  a.bind(ep, ec);
  if (ec) return -1;
  a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return -1;
  return a.local_endpoint().port();
}

void HttpServer::serve() {
  if (!impl_->acceptor.is_open()) return;
  impl_->accept();
  impl_->listening = true;
  std::vector<std::thread> more;
  // The calling thread runs ios[0] itself, so four contexts start three more threads.
  for (std::size_t i = 1; i < impl_->ios.size(); ++i)
    more.emplace_back([this, i] { impl_->ios[i]->run(); });
  impl_->ios[0]->run();
  for (auto& t : more) t.join();
  impl_->listening = false;
  impl_->finished = true;
}

void HttpServer::stop() {
  impl_->stop();
}

// Turns false as soon as stop() closes the acceptor, while open sessions may still be finishing.
bool HttpServer::running() const {
  return impl_->listening;
}

}  // namespace board
