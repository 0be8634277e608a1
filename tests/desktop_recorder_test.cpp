// What --record writes: only the changes of the input, a frame's dialog answers queued before
// that frame, and runs of unchanged frames folded into one `frames N`.
#include <gtest/gtest.h>

#include "replay/scenario.h"
#include "support/test_world.h"

#ifdef VIRUS_HAVE_SDL
#include "replay/recorder.h"

namespace virus {
namespace {

TEST(DesktopRecorder, WritesChangesAnswersAndFoldedFrames) {
  InputRecorder rec(7, false);
  Input in;
  auto frame = [&](std::optional<DialogAnswer> answer = std::nullopt) {
    rec.before_frame(in, false);
    if (answer) rec.dialog_answer(*answer);
    rec.after_frame();
  };
  frame();
  in.x = 10;
  in.y = 20.5;
  in.held = true;
  frame();
  frame();
  frame(DialogAnswer{DialogAnswer::Kind::number, 42});
  in.held = false;
  in.set_key(Key::up, true);
  frame(DialogAnswer{DialogAnswer::Kind::cancel});
  in.set_key(Key::up, false);
  frame();
  frame();
  const std::string text = rec.text();
  const std::string body = text.substr(text.find("seed"));
  EXPECT_EQ(body,
            "seed 7\n"
            "frames 1\n"
            "pointer 10 20.5\n"
            "hold\n"
            "frames 2\n"
            "answer 42\n"
            "frames 1\n"
            "release\n"
            "key up down\n"
            "answer cancel\n"
            "frames 1\n"
            "key up up\n"
            "frames 2\n");
  const Scenario sc = parse_scenario(text, "recorded");
  EXPECT_EQ(sc.seed, 7u);
  EXPECT_EQ(sc.commands.size(), 12u);
}

TEST(DesktopRecorder, ReplaysHeadlessToTheStateOfTheRecordedRun) {
  // The same input driven into two headless games, one of them recorded, then the recording
  // replayed into a third: the recorded game and the replay must agree.
  test::TestGame played(11);
  InputRecorder rec(11, false);
  for (int f = 0; f < 120; ++f) {
    Input& in = played.world().input();
    in.x = 300 + (f % 7) * 13;
    in.y = 670 - (f % 5) * 9;
    in.held = (f / 10) % 3 == 1;
    rec.before_frame(in, false);
    played.frames(1);
    rec.after_frame();
  }
  test::TestGame replay(11);
  ScenarioRunner runner(
      replay.session, replay.backend, [&] { replay.frames(1); }, [](const std::string&) {});
  runner.run(parse_scenario(rec.text(), "recorded"));
  ASSERT_NE(played.world().room(), RoomId(room_menu)) << "the input should have pressed Play";
  EXPECT_EQ(replay.world().frame(), played.world().frame());
  EXPECT_EQ(replay.world().room(), played.world().room());
  for (const auto& f : game_state_fields())
    EXPECT_EQ(field(replay.s(), f), field(played.s(), f)) << f.name;
}

}  // namespace
}  // namespace virus

#else
TEST(DesktopRecorder, NeedsTheDesktopBuild) {
  GTEST_SKIP() << "built without the desktop backend";
}
#endif
