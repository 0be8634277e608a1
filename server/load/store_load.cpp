// The store alone, with no HTTP in front.
//   board_store_load HOST:PORT [THREADS (16)] [SECONDS (5)] [PLAYERS (500)]
//     posts a second on Redis through the store's own calls for a post (the token checked and
//     the board written in one call), then through the board's script alone: the floors
//     load/floors.sh sets the server's posts beside.
//   board_store_load --sqlite FILE ROWS
//     on a board seeded by load/seed.py: around=me for the last row and new bests at rank
//     ROWS/2, beside the queries that counted every row above (the baseline), same file.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "redis_storage.h"
#include "sqlite_storage.h"
#include "tokens.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Spread {
  double p50, p99, max;
};
Spread spread(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 99 / 100], us.back()};
}
template <typename F>
Spread timed(int times, F&& f) {
  std::vector<double> us;
  for (int i = 0; i < times; ++i) {
    auto t = Clock::now();
    f(i);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
  }
  return spread(std::move(us));
}
void print(const char* what, Spread s) {
  std::printf("%-58s p50 %9.1f us  p99 %9.1f us  max %9.1f us\n", what, s.p50, s.p99, s.max);
}

std::string seeded_id(long i) {
  std::string n = std::to_string(i);
  return "p" + std::string(21 - n.size(), '0') + n;
}

// The rank and the rows as the server found them before its blocks: a count of every row
// above, and an OFFSET as deep as the rank.
double counted_around(sqlite3* db, const std::string& id) {
  auto t = Clock::now();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT (SELECT COUNT(*) FROM scores o WHERE o.board = s.board AND"
                     " (o.score > s.score OR (o.score = s.score AND o.seq < s.seq)))"
                     " FROM scores s WHERE s.board = 'kills' AND s.player_id = ?",
                     -1, &st, nullptr);
  sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_step(st);
  std::int64_t index = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db,
                     "SELECT s.player_id, p.name_id, p.tag, s.score FROM scores s"
                     " JOIN players p ON p.id = s.player_id WHERE s.board = 'kills'"
                     " ORDER BY s.score DESC, s.seq ASC LIMIT 11 OFFSET ?",
                     -1, &st, nullptr);
  sqlite3_bind_int64(st, 1, std::max<std::int64_t>(0, index - 5));
  while (sqlite3_step(st) == SQLITE_ROW) {
  }
  sqlite3_finalize(st);
  return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

int sqlite_mode(const std::string& file, long rows) {
  std::vector<double> baseline;
  {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (int i = 0; i < 10; ++i) baseline.push_back(counted_around(db, seeded_id(rows - 1)));
    sqlite3_close(db);
  }
  auto opened = Clock::now();
  board::SqliteStorage store(file);
  std::printf("opened (rank blocks counted where missing) in %.0f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - opened).count());
  const std::string last = seeded_id(rows - 1);
  Spread around = timed(2000, [&](int) { store.around(board::Board::kills, last, 5); });
  long mid = rows / 2;
  std::int64_t score = rows - mid + 1;
  Spread post = timed(2000, [&](int i) {
    store.post_score(board::Board::kills, seeded_id(mid + i % 1000), ++score, std::nullopt);
  });
  Spread counted = spread(baseline);
  print("around=me for the last row (the store)", around);
  print("around=me for the last row, counting every row (baseline)", counted);
  print("a new best at rank ~rows/2 (the store)", post);
  std::printf("around=me: the store takes %.4fx the baseline's p50\n", around.p50 / counted.p50);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--sqlite") {
    board::init_crypto();
    return sqlite_mode(argv[2], std::stol(argv[3]));
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: board_store_load HOST:PORT [THREADS] [SECONDS] [PLAYERS]\n");
    return 2;
  }
  std::string at = argv[1];
  int threads = argc > 2 ? std::stoi(argv[2]) : 16;
  double seconds = argc > 3 ? std::stod(argv[3]) : 5;
  int players = argc > 4 ? std::stoi(argv[4]) : 500;
  board::init_crypto();
  auto colon = at.rfind(':');
  board::RedisStorage store(at.substr(0, colon), std::stoi(at.substr(colon + 1)),
                            "floor:", threads);
  std::vector<board::Player> ids;
  for (int i = 0; i < players; ++i) {
    board::Player p{board::new_player_id(), board::new_tag(), 1,
                    board::hash_token(board::new_token())};
    store.create_player(p);
    // The first post, as the server makes it, leaves the copies the one-call path reads.
    store.post_checked(board::Board::kills, p.id, p.token_hash, 0, std::nullopt, 0, 1);
    store.post_score(board::Board::kills, p.id, 0, std::nullopt);
    ids.push_back(p);
  }
  // Twice: the checked post as the server makes it, then the board's call alone.
  for (bool with_identity : {true, false}) {
    std::atomic<long> done{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        unsigned seed = static_cast<unsigned>(t) * 2654435761u;
        while (!stop) {
          seed = seed * 1103515245u + 12345u;
          const board::Player& p = ids[seed % ids.size()];
          std::int64_t score = seed % 1000000;
          if (!with_identity)
            store.post_score(board::Board::kills, p.id, score, std::nullopt);
          else if (store
                       .post_checked(board::Board::kills, p.id, p.token_hash, score, std::nullopt,
                                     0, 1)
                       .outcome != board::CheckedPost::Outcome::posted)
            std::abort();  // the seeded players all have their copies
          ++done;
        }
      });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : pool) t.join();
    std::printf("%s%.0f", with_identity ? "" : " ", static_cast<double>(done) / seconds);
  }
  std::printf("\n");
  return 0;
}
