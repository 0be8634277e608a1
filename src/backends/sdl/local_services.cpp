#include "backends/sdl/local_services.h"

#include <SDL.h>

#include <iostream>

#include "backends/sdl/draw/sdl_renderer.h"

namespace virus {

void LocalServices::start(std::string_view) {}

// The house banner that size code 1 stands for is drawn by the game itself, in the player's
// language, and a tap on it opens the developer page; the calls only come and go here.
void LocalServices::add_banner(std::string_view, int, double, double) {}

void LocalServices::remove_banner() {}

// The shared board gets the post in the background, queued on disk while the server cannot be
// reached.
void LocalServices::post_score(std::string_view board_id, double value) {
  poster_.post(board_id, value);
  tell();
}

void LocalServices::tell() {
  for (const std::string& text : leaderboard_.take_notices()) {
    if (scripted_)
      std::cerr << "virus: " << text << "\n";
    else
      dialogs_.message(text);
  }
}

void LocalServices::show() {
  tell();
  // A server that forgot the player: told once a run, and a new identity only if they say so.
  if (shared_ && shared_->forgotten() && !told_forgotten_) {
    told_forgotten_ = true;
    QuestionWording wording;
    wording.detail =
        "Register again as a new player? Your scores on this machine are kept either way.";
    wording.yes = "Register again";
    wording.no = "Play offline";
    if (dialogs_.ask_yes_no("This server no longer knows you.", wording)) shared_->register_again();
  }
  if (shared_) {
    shared_->refresh();
    shared_->wait_idle(1500);  // the view is modal anyway; a short wait shows fresh rows
    if (shared_->online() && dialogs_.show_shared(*shared_, boards_, name_text_)) return;
  }
  // Say which board this is when a shared one was asked for but cannot be reached.
  dialogs_.show_leaderboard(leaderboard_, boards_,
                            shared_ ? "Offline: scores on this machine" : "");
}

void LocalServices::open(std::string_view url) {
  // Only web addresses go to the system browser; a scripted run opens nothing.
  const std::string u(url);
  const bool web = u.rfind("https://", 0) == 0 || u.rfind("http://", 0) == 0;
  if (web && !scripted_ && renderer_.is_open()) SDL_OpenURL(u.c_str());
}

}  // namespace virus
