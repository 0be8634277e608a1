/*
 * Runs a button's act when its guard is open; the share button's act logs in, posts three totals
 * and shows the boards.
 */
#include "online/links.h"

namespace virus {

void OnlineButton::on_press() {
  if (!guard.open()) return;
  act();
  // A press that finds the guard closed has already returned, so holding the button does not
  // lengthen the wait.
  guard.close_for(*this, kOnlineGuardFrames);
}

void ShareButton::act() {
  LeaderboardService& board = world().leaderboard();
  const GameState& s = gs();
  const ServiceSettings& ids = game().settings;
  if (!board.is_logged_in()) board.login();
  if (board.is_available()) {
    board.post_score(ids.leaderboard_kill_id, s.kill);
    board.post_score(ids.leaderboard_honor_id, s.honor);
    board.post_score(ids.leaderboard_ach_id, s.achivement);
  }
  if (board.is_available()) board.show();
}

}  // namespace virus
