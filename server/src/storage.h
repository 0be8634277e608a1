#pragma once
// Where the boards live. One small interface so the embedded store and the shared one are
// interchangeable and pass the same suite; nothing of a board is kept in the server's memory.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/board_protocol.h"

namespace board {

enum class Board { kills, honor, achievements };
// The boards as the protocol names them, in its order.
inline constexpr std::array<const char*, 3> kBoardNames = {virus::protocol::kBoards[0].name.data(),
                                                           virus::protocol::kBoards[1].name.data(),
                                                           virus::protocol::kBoards[2].name.data()};
static_assert(virus::protocol::kBoardCount == kBoardNames.size());
inline const char* board_name(Board b) {
  return kBoardNames[static_cast<std::size_t>(b)];
}
std::optional<Board> board_from_name(std::string_view name);

// 32-byte digest of a token; the store never sees the token itself.
using TokenHash = std::array<unsigned char, 32>;

struct Player {
  std::string id;
  std::string tag;
  int name_id = 1;
  TokenHash token_hash{};
};

struct Row {
  std::int64_t rank = 0;  // 1 is the highest
  std::string player_id;
  int name_id = 1;
  std::string tag;
  std::int64_t score = 0;
};

struct PostResult {
  std::int64_t best = 0;
  std::int64_t rank = 0;
  bool improved = false;
};

// A post settled by the store in one step: the token checked, the player's bucket taken from,
// the score written. `unsure` when the store cannot settle it so (the caller then checks the
// identity and posts the usual way); nothing was written then.
struct CheckedPost {
  enum class Outcome { posted, limited, unsure } outcome = Outcome::unsure;
  PostResult result;
  int wait = 0;  // seconds, when limited
};

// The store cannot be reached or answered nonsense: the server answers 503, never 500.
struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An address's refusals and the identities it made, for the operator's list of offenders.
struct Offender {
  std::string address;  // the limit key: an IPv4 address or an IPv6 /64
  std::int64_t refused = 0;
  std::int64_t created = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;
  // Writes a value and reads it back: true when the store takes writes and answers reads.
  virtual bool healthy() = 0;
  // False when the id is taken.
  virtual bool create_player(const Player& player) = 0;
  virtual std::optional<Player> player_by_id(const std::string& id) = 0;
  virtual std::optional<Player> player_by_token(const TokenHash& hash) = 0;
  // Keeps the player's best; ties rank the player who reached the score first higher.
  // name_id, when given, becomes the player's display name. The player must exist.
  virtual PostResult post_score(Board board, const std::string& player_id, std::int64_t score,
                                std::optional<int> name_id) = 0;
  // The same post in one step where the store can; `rate` is the player's request limit.
  virtual CheckedPost post_checked(Board, const std::string& /*player_id*/, const TokenHash&,
                                   std::int64_t /*score*/, std::optional<int> /*name_id*/,
                                   double /*rate*/, double /*burst*/) {
    return {};
  }
  virtual std::vector<Row> top(Board board, int limit) = 0;
  // The player's row and up to `span` rows above and below; empty without a score.
  virtual std::vector<Row> around(Board board, const std::string& player_id, int span) = 0;

  // The player's rows on every board, then the identity itself; false when unknown.
  virtual bool remove_player(const std::string& player_id) = 0;
  // One row; false when the player has none on that board.
  virtual bool remove_row(Board board, const std::string& player_id) = 0;
  virtual void add_offenses(const std::vector<Offender>& counts) = 0;
  // The most refused addresses first.
  virtual std::vector<Offender> offenders(int limit) = 0;
};

}  // namespace board
