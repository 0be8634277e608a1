#pragma once
// The desktop game's outside services, all on this machine: the banner calls (the game draws
// the house banner itself), the local leaderboard with its view, and web addresses opened in
// the system browser.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/sdl/sdl_dialogs.h"
#include "engine/interfaces.h"
#include "net/board_client.h"
#include "persist/local_leaderboard.h"
#include "services/score_poster.h"

namespace virus {

class SdlRenderer;

class LocalServices final : public AdService, public LeaderboardService, public Browser {
 public:
  // `scripted`: a scenario drives the run, so no address is opened.
  LocalServices(std::filesystem::path leaderboard_file, SdlRenderer& renderer, SdlDialogs& dialogs,
                bool scripted)
      : leaderboard_(std::move(leaderboard_file)),
        poster_(leaderboard_),
        renderer_(renderer),
        dialogs_(dialogs),
        scripted_(scripted) {}

  // The boards the leaderboard view shows, by the game's identifiers.
  void set_boards(std::vector<BoardShown> boards) { boards_ = std::move(boards); }
  LocalLeaderboard& leaderboard() { return leaderboard_; }
  // The game's identifiers of the boards, in the protocol's order.
  void set_board_ids(std::array<std::string, protocol::kBoardCount> ids) {
    poster_.set_board_ids(std::move(ids));
  }
  const ScorePoster& poster() const { return poster_; }
  // From now on scores also go to the shared boards, and the view shows them while online.
  void share(std::unique_ptr<BoardClient> client, std::function<int()> name_id,
             std::function<std::string(int)> name_text) {
    shared_ = std::move(client);
    poster_.share([this](std::string_view board_id, std::string_view, double value,
                         int id) { shared_->post(std::string(board_id), value, id); },
                  std::move(name_id));
    name_text_ = std::move(name_text);
  }

  void start(std::string_view ad_unit_id) override;
  void add_banner(std::string_view ad_unit_id, int size_code, double x, double y) override;
  void remove_banner() override;
  bool is_logged_in() override { return leaderboard_.logged_in(); }
  void login() override {
    leaderboard_.login();
    tell();
  }
  bool is_available() override { return leaderboard_.logged_in(); }
  void post_score(std::string_view board_id, double value) override;
  void show() override;
  void logout() override {
    leaderboard_.logout();
    tell();
  }
  void open(std::string_view url) override;

 private:
  // What went wrong with the scores' file, as the save's troubles are told: in a message (on
  // the error stream when a scenario drives the run, whose dialogs take queued answers).
  void tell();

  LocalLeaderboard leaderboard_;
  ScorePoster poster_;
  SdlRenderer& renderer_;
  SdlDialogs& dialogs_;
  bool scripted_;
  std::vector<BoardShown> boards_;
  std::unique_ptr<BoardClient> shared_;
  std::function<std::string(int)> name_text_;
  bool told_forgotten_ = false;
};

}  // namespace virus
