#pragma once
// How the game's scores reach the leaderboards, on every backend: a logged-in player's post
// goes to the board on this machine first (the view when the server is away, and the offline
// fallback), then to the shared board of the same name on the score server, when there is one.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "persist/local_leaderboard.h"
#include "protocol/board_protocol.h"

namespace virus {

class ScorePoster {
 public:
  // Sends a post to the shared board: the game's identifier of the board and the server's name
  // of it, with the player's name row.
  using Share = std::function<void(std::string_view board_id, std::string_view server_board,
                                   double value, int name_id)>;

  explicit ScorePoster(LocalLeaderboard& local) : local_(local) {}
  // The game's own identifiers of the boards, in the protocol's order of boards.
  void set_board_ids(std::array<std::string, protocol::kBoardCount> ids) { ids_ = std::move(ids); }
  void share(Share share, std::function<int()> name_id) {
    share_ = std::move(share);
    name_id_ = std::move(name_id);
  }
  void post(std::string_view board_id, double value);
  // The server's name of one of the game's boards; empty for a board the server does not keep.
  std::string_view server_board(std::string_view board_id) const;
  // The game's identifier of each board to the server's name of it.
  std::map<std::string, std::string> server_boards() const;

 private:
  LocalLeaderboard& local_;
  std::array<std::string, protocol::kBoardCount> ids_;
  Share share_;
  std::function<int()> name_id_;
};

}  // namespace virus
