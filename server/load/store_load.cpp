// The floor of a post on Redis: the store's own calls for a post (the identity's name, then
// the board script), from many threads, with no HTTP in front. load/floors.sh sets the server's
// posts a second beside this figure.
//   board_store_load HOST:PORT [THREADS (16)] [SECONDS (5)] [PLAYERS (500)]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "redis_storage.h"
#include "tokens.h"

int main(int argc, char** argv) {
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
  std::vector<std::string> ids;
  for (int i = 0; i < players; ++i) {
    board::Player p{board::new_player_id(), board::new_tag(), 1,
                    board::hash_token(board::new_token())};
    store.create_player(p);
    ids.push_back(p.id);
  }
  std::atomic<long> done{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      unsigned seed = static_cast<unsigned>(t) * 2654435761u;
      while (!stop) {
        seed = seed * 1103515245u + 12345u;
        // What the server does for a post: the identity, then the board.
        const std::string& id = ids[seed % ids.size()];
        store.player_by_id(id);
        store.post_score(board::Board::kills, id, seed % 1000000, std::nullopt);
        ++done;
      }
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : pool) t.join();
  std::printf("%.0f\n", static_cast<double>(done) / seconds);
  return 0;
}
