/*
 * Posts a score locally, then shares it if the board has a server name, pairing ids_[i] with
 * kBoards[i] by position.
 */
#include "services/score_poster.h"

namespace virus {

std::string_view ScorePoster::server_board(std::string_view board_id) const {
  // Boards without an identifier are skipped, so an empty board_id matches none of them.
  for (std::size_t i = 0; i < ids_.size(); ++i)
    if (!ids_[i].empty() && ids_[i] == board_id) return protocol::kBoards[i].name;
  return {};
}

std::map<std::string, std::string> ScorePoster::server_boards() const {
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < ids_.size(); ++i)
    if (!ids_[i].empty()) out[ids_[i]] = std::string(protocol::kBoards[i].name);
  return out;
}

void ScorePoster::post(std::string_view board_id, double value) {
  if (!local_.logged_in()) return;
  local_.post(std::string(board_id), value);
  if (!share_) return;
  // Without a name_id_ callback, name row 1 is sent.
  if (auto board = server_board(board_id); !board.empty())
    share_(board_id, board, value, name_id_ ? name_id_() : 1);
}

}  // namespace virus
