#pragma once
// The desktop game's modal dialogs and its leaderboard view, drawn in the game's own style over
// the frozen last frame. Each is a blocking call made from inside a handler.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/sdl/dialog_kit.h"
#include "engine/interfaces.h"

namespace virus {

class LocalLeaderboard;
class BoardClient;

// One board of the leaderboard view: its title and the service's identifier.
struct BoardShown {
  std::string title;
  std::string id;
};

class SdlDialogs final : public Dialogs {
 public:
  explicit SdlDialogs(DialogKit& kit) : kit_(kit) {}

  using Dialogs::ask_yes_no;
  bool ask_yes_no(std::string_view question, const QuestionWording& wording) override;
  std::optional<double> ask_integer(std::string_view prompt, double default_answer) override;
  void message(std::string_view text) override;
  // The boards, best first; closed by a press or a key.
  // `note`, when given, replaces the player line (e.g. to say the view is offline).
  void show_leaderboard(const LocalLeaderboard& leaderboard, const std::vector<BoardShown>& boards,
                        const std::string& note = "");
  // The shared boards as last read, one page a board; false when one has not been read yet.
  bool show_shared(const BoardClient& client, const std::vector<BoardShown>& boards,
                   const std::function<std::string(int)>& name_text);

 private:
  DialogKit& kit_;
};

}  // namespace virus
