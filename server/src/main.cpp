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

namespace {

// Where the boards live. An empty `redis` selects SQLite, and then just `db` and `sync` matter;
// otherwise those two are ignored.
struct StoreOptions {
  std::string db = "virus-board.sqlite";
  std::string sync = "normal";
  std::string redis;
  std::string redis_prefix = "virus:";
  int redis_pool = 16;
  bool redis_volatile = false;
};

// Opens the store the options name; prints why not and returns null when it cannot.
std::unique_ptr<Storage> open_store(const StoreOptions& o) {
  if (o.redis.empty()) return std::make_unique<SqliteStorage>(o.db, o.sync == "full");
  // The last colon splits host from port, so "::1:6379" gives "::1" and 6379. A missing colon
  // throws into the same handler as a port that stoi rejects, so both print one message.
  auto colon = o.redis.rfind(':');
  int port = 0;
  try {
    if (colon == std::string::npos) throw std::invalid_argument("no port");
    port = std::stoi(o.redis.substr(colon + 1));
  } catch (const std::exception&) {
    std::cerr << "virus-board: --redis wants HOST:PORT\n";
    return nullptr;
  }
  auto store =
      std::make_unique<RedisStorage>(o.redis.substr(0, colon), port, o.redis_prefix, o.redis_pool);
  // A Redis that keeps nothing loses every identity when it restarts, and the players with it.
  // (A Redis that hides CONFIG fails the check too: --redis-volatile skips it.)
  if (!o.redis_volatile) {
    // An empty string means that nothing is wrong; any other text goes into the log line as the
    // reason.
    std::string problem = store->persistence_problem();
    if (!problem.empty()) {
      log_event(LogLevel::error, "start_failed",
                {{"message", "redis does not persist its data (" + problem +
                                 "); turn on appendonly or save, or start with --redis-volatile"}});
      return nullptr;
    }
  }
  // Runs after the persistence check, so a Redis refused above never gets this far.
  store->migrate();
  return store;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "virus-board: the score server of the game's shared leaderboards (HTTP/JSON).\n"
      "Boards: kills, honor, achievements. The first line on standard output is the address;\n"
      "logs go to standard error as one JSON object a line. The commands below work on the\n"
      "store the options name, beside a running server."};
  // Lets a subcommand pass options it does not know up to the main app, so "backup copy.sqlite
  // --db boards.sqlite" works as well as naming --db first.
  app.fallthrough();
  std::string host = "127.0.0.1";
  int port = 8090;
  StoreOptions store_options;
  bool reuse_port = false;
  std::string log_level = "info";
  ApiConfig config;
  HttpConfig http;
  std::vector<std::string> proxies;
  // Kept in seconds as doubles, so that 0.5 is accepted; they become milliseconds just before the
  // server is built.
  double request_timeout = 10, shutdown_grace = 3;

  app.add_option("--host", host, "Address to listen on")->capture_default_str();
  app.add_option("--port", port, "Port to listen on; 0 picks a free one")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  // The option is kept so that --redis can exclude it: giving both is a parse error, while the
  // default value of --db does not count as given.
  auto* db_opt =
      app.add_option("--db", store_options.db, "SQLite file of the boards (the default store)")
          ->capture_default_str();
  app.add_option("--sync", store_options.sync,
                 "SQLite durability: 'normal' keeps every answered post through a killed "
                 "server, 'full' also through a power cut")
      ->check(CLI::IsMember({"normal", "full"}))
      ->capture_default_str();
  app.add_option("--redis", store_options.redis,
                 "Keep the boards in Redis at HOST:PORT (one server or any node of a Redis "
                 "Cluster) instead of SQLite; several servers may share one Redis")
      ->excludes(db_opt);
  app.add_option("--redis-prefix", store_options.redis_prefix, "Prefix of every Redis key")
      ->capture_default_str();
  app.add_option("--redis-pool", store_options.redis_pool, "Redis connections per node")
      ->check(CLI::Range(1, 256))
      ->capture_default_str();
  app.add_flag("--redis-volatile", store_options.redis_volatile,
               "Start even on a Redis that keeps neither an AOF nor snapshots (a restart of it "
               "then forgets every player)");
  // This sets the store pool, not the I/O threads, which have --io-threads.
  app.add_option("--threads", http.store_threads,
                 "Store calls run at once (the pool off the I/O threads)")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  app.add_option("--io-threads", http.io_threads, "Threads reading and writing connections")
      ->check(CLI::Range(1, 64))
      ->capture_default_str();
  app.add_option("--queue-limit", http.queue_limit,
                 "Requests that may wait for the store; beyond, 503 with Retry-After")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  app.add_option("--max-connections", http.max_connections, "Open connections at most")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  app.add_option("--request-timeout", request_timeout,
                 "Seconds a whole request (headers and body, and the idle wait before it) may "
                 "take")
      ->check(CLI::Range(0.1, 3600.0))
      ->capture_default_str();
  app.add_option("--shutdown-grace", shutdown_grace,
                 "Seconds SIGTERM lets answers in progress finish before it closes the rest")
      ->check(CLI::Range(0.0, 600.0))
      ->capture_default_str();
  // Collected as plain text here; the addresses are parsed after the command line, when ProxyTrust
  // is built.
  app.add_option("--trusted-proxy", proxies,
                 "Address or network (CIDR) of a proxy in front; only its X-Forwarded-For "
                 "names the client. Repeat for several")
      ->take_all();
  app.add_flag("--reuse-port", reuse_port,
               "Let several server processes listen on the same port (SO_REUSEPORT)");
  // The index into max_score picks the board: 0 is kills, 1 honor, 2 achievements. The lower bound
  // is spelled as int64 so that both ends of the range have one type.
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
                 "Requests a second allowed per client address (IPv6: per /64); 0 switches the "
                 "limit off. Shared by every process on one Redis")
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
  app.add_option("--players-per-day", config.players_per_day,
                 "New players an address (IPv6: a /64) may make a day; 0 switches it off")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--cors-origin", config.cors_origin,
                 "Access-Control-Allow-Origin sent to browsers; empty sends none")
      ->capture_default_str();
  app.add_option("--log-level", log_level, "Least level logged: debug, info, warn, error")
      ->check(CLI::IsMember({"debug", "info", "warn", "error"}))
      ->capture_default_str();

  // Filled by the subcommands. Both remove commands write to target_id. No subcommand is required,
  // and without one the program serves.
  std::string target_id, target_board, backup_file;
  int offenders_limit = 20;
  auto* remove_player = app.add_subcommand("remove-player", "Delete a player and all its rows");
  remove_player->add_option("PLAYER_ID", target_id)->required();
  auto* remove_row = app.add_subcommand("remove-row", "Delete one player's row on one board");
  // The result of board_from_name is dereferenced unchecked further down, so this check has to
  // stop names outside kBoardNames first.
  remove_row->add_option("BOARD", target_board)
      ->required()
      ->check(CLI::IsMember(std::vector<std::string>(kBoardNames.begin(), kBoardNames.end())));
  remove_row->add_option("PLAYER_ID", target_id)->required();
  auto* offenders = app.add_subcommand(
      "offenders", "List the addresses refused most (rate limits) and the players they made");
  offenders->add_option("--limit", offenders_limit)->check(CLI::Range(1, 10000));
  auto* backup = app.add_subcommand("backup", "Copy the SQLite store to FILE while it serves");
  backup->add_option("FILE", backup_file)->required();
  // The macro returns from main itself on --help or a bad command line, so everything below runs
  // with options that passed their checks.
  CLI11_PARSE(app, argc, argv);

  // Info is the fallback branch; the option's check lets only the four names through, so it stands
  // for "info" alone.
  set_log_level(log_level == "debug"   ? LogLevel::debug
                : log_level == "warn"  ? LogLevel::warn
                : log_level == "error" ? LogLevel::error
                                       : LogLevel::info);
  // Stop cleanly on a signal: a thread waits for it, so nothing runs inside a handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Must come before any thread is started: new threads inherit this mask. A thread with the
  // signals unblocked could receive SIGTERM and end the process by the default action, before the
  // waiter's sigwait sees it.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a connection the peer has closed then fails with EPIPE instead of killing the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<Storage> storage;
  try {
    init_crypto();
    // Built inside the try, so an exception over a bad proxy address ends as a start_failed line
    // and exit status 1.
    http.proxies = ProxyTrust(proxies);
    storage = open_store(store_options);
    // open_store has already told the reason, so nothing more is printed.
    if (!storage) return 1;
  } catch (const std::exception& e) {
    log_event(LogLevel::error, "start_failed", {{"message", e.what()}});
    return 1;
  }

  // The maintenance commands work on the opened store and return before any server exists. Exit
  // status 0 means done, 1 that nothing matched or the store failed, and 2 that backup was asked
  // of a store other than SQLite.
  if (app.got_subcommand(remove_player) || app.got_subcommand(remove_row) ||
      app.got_subcommand(offenders) || app.got_subcommand(backup)) {
    try {
      if (app.got_subcommand(remove_player)) {
        bool gone = storage->remove_player(target_id);
        std::printf("%s\n", gone ? "removed" : "no such player");
        return gone ? 0 : 1;
      }
      if (app.got_subcommand(remove_row)) {
        bool gone = storage->remove_row(*board_from_name(target_board), target_id);
        std::printf("%s\n", gone ? "removed" : "no such row");
        return gone ? 0 : 1;
      }
      if (app.got_subcommand(offenders)) {
        std::printf("%-42s %10s %10s\n", "address", "refused", "players");
        for (const auto& o : storage->offenders(offenders_limit))
          std::printf("%-42s %10lld %10lld\n", o.address.c_str(), static_cast<long long>(o.refused),
                      static_cast<long long>(o.created));
        return 0;
      }
      // backup() is called on the concrete SQLite class, so the cast also tells which store is
      // open: null means Redis.
      auto* sqlite = dynamic_cast<SqliteStorage*>(storage.get());
      if (!sqlite) {
        std::cerr << "virus-board: backup copies SQLite; for Redis see the README\n";
        return 2;
      }
      sqlite->backup(backup_file);
      return 0;
    } catch (const StorageError& e) {
      std::cerr << "virus-board: " << e.what() << "\n";
      return 1;
    }
  }

  // Only Redis gets limits here, built on the store's own client and key prefix; with SQLite the
  // pointer stays null and Api receives null. Locals are destroyed in reverse order, so the
  // server, the API and the limits go before the storage they were built from. Keep the
  // declarations in this order.
  std::unique_ptr<Limits> limits;
  if (auto* redis = dynamic_cast<RedisStorage*>(storage.get()))
    limits = std::make_unique<RedisLimits>(redis->client(), redis->prefix());
  Api api(*storage, config, limits.get());
  // Seconds to whole milliseconds, with any smaller fraction cut off: 0.25 becomes 250. This has
  // to happen before HttpServer is given the config.
  http.request_timeout = std::chrono::milliseconds(static_cast<long>(request_timeout * 1000));
  http.shutdown_grace = std::chrono::milliseconds(static_cast<long>(shutdown_grace * 1000));
  HttpServer server(api, http);
  // With --port 0 the bound port differs from the requested one, so the address line and the log
  // below use `bound`.
  int bound = server.bind(host, port, reuse_port);
  if (bound < 0) {
    log_event(LogLevel::error, "start_failed",
              {{"message", "cannot listen on " + host + ":" + std::to_string(port)}});
    return 1;
  }
  std::printf("http://%s:%d\n", host.c_str(), bound);
  // Standard output is fully buffered when it goes to a pipe or file; without the flush a parent
  // process waiting for the address would not see it while the server runs.
  std::fflush(stdout);
  log_event(LogLevel::info, "listening",
            {{"host", host},
             {"port", bound},
             {"store", store_options.redis.empty() ? "sqlite" : "redis"},
             {"ready", storage->healthy()}});

  // sigwait takes the blocked signal as an ordinary return value, so logging and stop() run in
  // normal thread context. The thread handles one signal and ends; a second SIGTERM during
  // shutdown stays blocked and does not cut the grace period short.
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    log_event(LogLevel::info, "stopping", {{"signal", sig}});
    server.stop();
  });
  // Blocks the main thread for the server's whole life.
  server.serve();
  // serve() also returns when listening fails; wake the waiter so it can be joined.
  pthread_kill(waiter.native_handle(), SIGTERM);
  // After a normal stop the waiter may still be inside server.stop(), so the join also keeps the
  // server alive until that call has returned. Destroying a std::thread that was not joined would
  // terminate the process.
  waiter.join();
  // Done once serving has ended. A store failure at this point is swallowed, so the shutdown still
  // logs "stopped" and exits with 0.
  try {
    api.flush_offenses();
  } catch (const StorageError&) {
  }
  log_event(LogLevel::info, "stopped");
  return 0;
}
