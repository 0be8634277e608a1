// virus-board: the score server of the game's shared leaderboards.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "api.h"
#include "http_server.h"
#include "log.h"
#include "redis_storage.h"
#include "sqlite_storage.h"
#include "tokens.h"

using namespace board;

int main(int argc, char** argv) {
  CLI::App app{
      "virus-board: the score server of the game's shared leaderboards (HTTP/JSON).\n"
      "Boards: kills, honor, achievements. The first line on standard output is the address;\n"
      "logs go to standard error as one JSON object a line."};
  std::string host = "127.0.0.1";
  int port = 8090;
  std::string db = "virus-board.sqlite";
  std::string sync = "normal";
  std::string redis;
  std::string redis_prefix = "virus:";
  int redis_pool = 16;
  int threads = 8;
  bool reuse_port = false;
  std::string log_level = "info";
  ApiConfig config;

  app.add_option("--host", host, "Address to listen on")->capture_default_str();
  app.add_option("--port", port, "Port to listen on; 0 picks a free one")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  auto* db_opt = app.add_option("--db", db, "SQLite file of the boards (the default store)")
                     ->capture_default_str();
  app.add_option("--sync", sync,
                 "SQLite durability: 'normal' keeps every answered post through a killed "
                 "server, 'full' also through a power cut")
      ->check(CLI::IsMember({"normal", "full"}))
      ->capture_default_str();
  app.add_option("--redis", redis,
                 "Keep the boards in Redis at HOST:PORT instead of SQLite; several servers "
                 "may share one Redis")
      ->excludes(db_opt);
  app.add_option("--redis-prefix", redis_prefix, "Prefix of every Redis key")
      ->capture_default_str();
  app.add_option("--redis-pool", redis_pool, "Redis connections per server")
      ->check(CLI::Range(1, 256))
      ->capture_default_str();
  app.add_option("--threads", threads, "Requests served at once (one per open connection)")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  app.add_flag("--reuse-port", reuse_port,
               "Let several server processes listen on the same port (SO_REUSEPORT)");
  app.add_option("--max-kills", config.max_score[0], "Highest score the kills board accepts")
      ->check(CLI::Range(std::int64_t{0}, kLargestWhole))
      ->capture_default_str();
  app.add_option("--max-honor", config.max_score[1], "Highest score the honor board accepts")
      ->check(CLI::Range(std::int64_t{0}, kLargestWhole))
      ->capture_default_str();
  app.add_option("--max-achievements", config.max_score[2],
                 "Highest score the achievements board accepts")
      ->check(CLI::Range(std::int64_t{0}, kLargestWhole))
      ->capture_default_str();
  app.add_option("--rate-address", config.address_rate,
                 "Requests a second allowed per client address; 0 switches the limit off")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--rate-address-burst", config.address_burst,
                 "Requests an address may send at once before the rate applies")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--rate-player", config.token_rate,
                 "Authenticated requests a second allowed per player; 0 switches it off")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--rate-player-burst", config.token_burst,
                 "Authenticated requests a player may send at once")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--cors-origin", config.cors_origin,
                 "Access-Control-Allow-Origin sent to browsers; empty sends none")
      ->capture_default_str();
  app.add_option("--log-level", log_level, "Least level logged: debug, info, warn, error")
      ->check(CLI::IsMember({"debug", "info", "warn", "error"}))
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  set_log_level(log_level == "debug"   ? LogLevel::debug
                : log_level == "warn"  ? LogLevel::warn
                : log_level == "error" ? LogLevel::error
                                       : LogLevel::info);
  // Stop cleanly on a signal: a thread waits for it, so nothing runs inside a handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<Storage> storage;
  try {
    init_crypto();
    if (!redis.empty()) {
      auto colon = redis.rfind(':');
      int redis_port = 0;
      try {
        if (colon == std::string::npos) throw std::invalid_argument("no port");
        redis_port = std::stoi(redis.substr(colon + 1));
      } catch (const std::exception&) {
        std::cerr << "virus-board: --redis wants HOST:PORT\n";
        return 2;
      }
      storage = std::make_unique<RedisStorage>(redis.substr(0, colon), redis_port, redis_prefix,
                                               redis_pool);
    } else {
      storage = std::make_unique<SqliteStorage>(db, sync == "full");
    }
  } catch (const std::exception& e) {
    log_event(LogLevel::error, "start_failed", {{"message", e.what()}});
    return 1;
  }

  Api api(*storage, config);
  HttpServer server(api, threads);
  int bound = server.bind(host, port, reuse_port);
  if (bound < 0) {
    log_event(LogLevel::error, "start_failed",
              {{"message", "cannot listen on " + host + ":" + std::to_string(port)}});
    return 1;
  }
  std::printf("http://%s:%d\n", host.c_str(), bound);
  std::fflush(stdout);
  log_event(LogLevel::info, "listening",
            {{"host", host},
             {"port", bound},
             {"store", redis.empty() ? "sqlite" : "redis"},
             {"healthy", storage->healthy()}});

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    log_event(LogLevel::info, "stopping", {{"signal", sig}});
    server.stop();
  });
  server.serve();
  // serve() also returns when listening fails; wake the waiter so it can be joined.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return 0;
}
