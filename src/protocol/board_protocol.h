#pragma once
// The score server's protocol for C++: every path, board name, JSON field and limit that the
// game's client, the page's client and the server agree on, from board_protocol.def.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace virus::protocol {

#define VIRUS_BOARD(name, text, largest)
#define VIRUS_TEXT(name, text) inline constexpr std::string_view name = text;
#define VIRUS_NUMBER(name, value) inline constexpr std::int64_t name = value;
#include "protocol/board_protocol.def"
#undef VIRUS_BOARD
#undef VIRUS_TEXT
#undef VIRUS_NUMBER

struct BoardInfo {
  std::string_view name;
  std::int64_t largest_score;
};
inline constexpr BoardInfo kBoards[] = {
#define VIRUS_BOARD(name, text, largest) {text, largest},
#define VIRUS_TEXT(name, text)
#define VIRUS_NUMBER(name, value)
#include "protocol/board_protocol.def"
#undef VIRUS_BOARD
#undef VIRUS_TEXT
#undef VIRUS_NUMBER
};
inline constexpr std::size_t kBoardCount = std::size(kBoards);

// The paths, each built one way for every client.
inline std::string scores_path(std::string_view board) {
  return std::string(boards_path) + std::string(board) + std::string(scores_suffix);
}
inline std::string top_path(std::string_view board, std::int64_t rows = top_rows) {
  return std::string(boards_path) + std::string(board) + std::string(top_suffix) + "?" +
         std::string(limit_query) + std::to_string(rows);
}
inline std::string around_path(std::string_view board, std::int64_t rows = around_rows) {
  return std::string(boards_path) + std::string(board) + "?" + std::string(around_query) + "&" +
         std::string(limit_query) + std::to_string(rows);
}

}  // namespace virus::protocol
