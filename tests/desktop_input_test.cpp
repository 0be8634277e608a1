// Presses reach the game through the window's event path however short they are: a click or a
// touch that went down and up between two frames is seen held for one frame, and --record
// writes it so that the headless replay reaches the same state.
#include <gtest/gtest.h>

#include "support/test_world.h"

#ifdef VIRUS_HAVE_SDL
#include "replay/recording.h"
#include "replay/scenario.h"
#include "support/window_game.h"

namespace virus {
namespace {

enum class Tap { mouse, touch_mouse, finger };

void push_finger(Uint32 type, int x, int y) {
  SDL_Event ev{};
  ev.type = type;
  ev.tfinger.touchId = 1;
  ev.tfinger.fingerId = 7;
  ev.tfinger.x = (float(x) + 0.5f) / kScreenWidth;
  ev.tfinger.y = (float(y) + 0.5f) / kScreenHeight;
  SDL_PushEvent(&ev);
}

// Down and up between two frames, as a quick click or touch sends them.
void tap(Tap how, int x, int y) {
  switch (how) {
    case Tap::mouse:
      test::push_button(SDL_MOUSEBUTTONDOWN, x, y, 0);
      test::push_button(SDL_MOUSEBUTTONUP, x, y, 0);
      break;
    case Tap::touch_mouse:
      test::push_button(SDL_MOUSEBUTTONDOWN, x, y, SDL_TOUCH_MOUSEID);
      test::push_button(SDL_MOUSEBUTTONUP, x, y, SDL_TOUCH_MOUSEID);
      break;
    case Tap::finger:
      push_finger(SDL_FINGERDOWN, x, y);
      push_finger(SDL_FINGERUP, x, y);
      break;
  }
}

using test::WindowGame;

class DesktopTap : public ::testing::TestWithParam<Tap> {};

TEST_P(DesktopTap, OnPlayBetweenTwoFramesOpensTheCountryScreen) {
  WindowGame g(3);
  ASSERT_TRUE(g.opened);
  g.frames(12);  // Play's guard is open
  const Entity* play = g.nth("o_play");
  ASSERT_NE(play, nullptr);
  tap(GetParam(), int(play->x), int(play->y));
  g.frames(1);
  EXPECT_TRUE(g.world().input().held) << "the tap is seen held in the next frame";
  g.frames(1);
  EXPECT_FALSE(g.world().input().held) << "and released in the one after";
  EXPECT_EQ(g.world().room_name(g.world().room()), "room_county");
}

// A window wider than the scene shows it letterboxed in the middle: a press lands on what is
// under it on screen, the window's pixels turned into the scene's.
TEST(DesktopLetterbox, APressLandsOnWhatTheWindowShowsUnderIt) {
  WindowGame g(3);
  ASSERT_TRUE(g.opened);
  SDL_Window* window = g.sdl->renderer().window();
  ASSERT_NE(window, nullptr);
  SDL_SetWindowSize(window, kScreenWidth + 300, kScreenHeight);
  g.frames(12);  // the new size is seen, and Play's guard is open
  const Entity* play = g.nth("o_play");
  ASSERT_NE(play, nullptr);
  const SDL_FPoint at = g.sdl->renderer().window_to_logical(int(play->x) + 150, int(play->y));
  EXPECT_FLOAT_EQ(at.x, float(int(play->x)));
  EXPECT_FLOAT_EQ(at.y, float(int(play->y)));
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event ev{};
    ev.type = type;
    ev.button.windowID = SDL_GetWindowID(window);
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.button.x = int(play->x) + 150;  // the scene starts 150 pixels in
    ev.button.y = int(play->y);
    SDL_PushEvent(&ev);
  }
  g.frames(2);
  EXPECT_EQ(g.world().room_name(g.world().room()), "room_county");
}

TEST_P(DesktopTap, OnAHumanSpendsAnInfectionAndReplaysHeadlessToTheSameState) {
  WindowGame g(5);
  ASSERT_TRUE(g.opened);
  g.record();
  g.state("toxic") = 3;
  g.world().goto_room(g.world().find_room("room_game"));
  g.frames(20);  // the humans' guards are open
  const Entity* human = g.nth("o_human");
  ASSERT_NE(human, nullptr);
  tap(GetParam(), int(human->x), int(human->y));
  g.frames(5);
  EXPECT_EQ(g.state("toxic"), 2);
  g.frames(30);

  test::TestGame replay(5);
  ScenarioRunner runner(
      replay.session, replay.backend, [&] { replay.frames(1); }, [](const std::string&) {});
  // The room change was asked between frames, as a scenario's `set` and `room` would be.
  Recording rec =
      parse_recording(g.recorder->text(g.world().frame(), state_hash(g.session)), "recorded");
  rec.body.commands.insert(rec.body.commands.begin(), {ScenarioCommand{0, {"set", "toxic", "3"}},
                                                       ScenarioCommand{0, {"room", "room_game"}}});
  runner.run(rec.body);
  EXPECT_EQ(replay.world().frame(), g.world().frame());
  for (const auto& f : game_state_fields())
    EXPECT_EQ(field(replay.s(), f), field(g.session.state(), f)) << f.name;
  EXPECT_EQ(replay.count("o_b_spread") + replay.count("o_b_acid"),
            g.world().count(KindRegistry::instance().find("o_b_spread")) +
                g.world().count(KindRegistry::instance().find("o_b_acid")));
}

INSTANTIATE_TEST_SUITE_P(MouseAndTouch, DesktopTap,
                         ::testing::Values(Tap::mouse, Tap::touch_mouse, Tap::finger),
                         [](const auto& p) {
                           switch (p.param) {
                             case Tap::mouse:
                               return "Mouse";
                             case Tap::touch_mouse:
                               return "TouchMadeMouse";
                             case Tap::finger:
                               return "Finger";
                           }
                           return "Other";
                         });

}  // namespace
}  // namespace virus

#else
TEST(DesktopTap, NeedsTheDesktopBuild) {
  GTEST_SKIP() << "built without the desktop backend";
}
#endif
