#pragma once
// The desktop game's client of the score server: posts go out on a background thread, wait in
// a small file beside the save while the server cannot be reached, and are sent once it can.
// Nothing here blocks the caller on the network.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/board_protocol.h"

namespace virus {

struct SharedRow {
  std::int64_t rank = 0;
  int name_id = 1;
  std::string tag;
  std::int64_t score = 0;
  bool me = false;
};

// One board as last read from the server.
struct SharedBoard {
  std::vector<SharedRow> top;     // the first ten
  std::vector<SharedRow> around;  // the player's row with its neighbours; empty without a score
};

class BoardClient {
 public:
  struct Settings {
    std::string url;                 // e.g. http://127.0.0.1:8090
    std::filesystem::path data_dir;  // the player file and the queue live here
    // The game's board ids, each mapped to the server's board name.
    std::map<std::string, std::string> boards;
    // The first wait after a failed contact; it doubles up to the protocol's last retry.
    int retry_ms = static_cast<int>(protocol::first_retry_ms);
  };

  explicit BoardClient(Settings settings);
  ~BoardClient();
  BoardClient(const BoardClient&) = delete;
  BoardClient& operator=(const BoardClient&) = delete;

  // True when the last contact with the server succeeded.
  bool online() const;
  // Queues the player's total for a board (the server keeps the best) and wakes the sender.
  void post(const std::string& board_id, double value, int name_id);
  // Asks for fresh copies of every board, read in the background.
  void refresh();
  std::optional<SharedBoard> board(const std::string& board_id) const;
  // Posts not yet answered by the server.
  std::size_t queued() const;
  // The player's tag on the server; empty before the first contact.
  std::string tag() const;

  // Waits until the sender has nothing left to do or `ms` have passed; true when idle.
  bool wait_idle(int ms) const;

  // The server answered that it does not know this player (its store was lost or reset). The
  // identity is kept and nothing more is sent until the player chooses: register again as a
  // new player, or play on with the boards of this machine.
  bool forgotten() const;
  // A new identity on that server; the waiting posts go out under it.
  void register_again();

 private:
  struct Pending {
    std::int64_t value = 0;
    int name_id = 1;
  };
  struct Http {
    long status = 0;  // 0: no answer
    std::string body;
  };
  void run();
  bool contact();  // one round of work; false when the server could not be reached
  bool register_player(int name_id);
  Http request(const std::string& method, const std::string& path, const std::string& body,
               bool with_token) const;
  void load_files();
  void save_queue() const;
  void save_player() const;

  Settings settings_;
  std::filesystem::path player_file_, queue_file_;
  mutable std::mutex mutex_;
  mutable std::condition_variable wake_, idle_;
  bool forgotten_ = false;
  bool stop_ = false, busy_ = false, want_refresh_ = false, online_ = false;
  bool asked_ = false;  // a post or a refresh came since the last round began
  std::string player_id_, token_, tag_;
  std::map<std::string, Pending> queue_;  // by server board name
  std::map<std::string, SharedBoard> boards_;
  std::thread worker_;
};

}  // namespace virus
