// Recordings: what the recorder writes, that a recorded run replays to its own checkpoints, and
// that a replay names the first checkpoint where it parts from the recording.
#include "replay/recording.h"

#include <gtest/gtest.h>

#include "core/game_state.h"
#include "replay/scenario.h"
#include "sim/rules_data.h"
#include "support/test_world.h"

namespace virus {
namespace {

// Plays `frames` frames of a pointer that wanders and presses, recording them.
struct RecordedRun {
  explicit RecordedRun(std::uint64_t seed, int frames, std::uint64_t every = 50)
      : game(seed), rec(seed, false, every) {
    // The input depends on the frame number alone, so a seed and a length fix the whole run. The
    // pointer cycles through x 300 to 378 and y 670 to 634, and the button is down for the middle
    // ten of every thirty frames, such as 10 to 19.
    for (int f = 0; f < frames; ++f) {
      Input& in = game.world().input();
      in.x = 300 + (f % 7) * 13;
      in.y = 670 - (f % 5) * 9;
      in.held = (f / 10) % 3 == 1;
      // The input is recorded before the frame that consumes it and the checkpoint is offered
      // after, so a replay applies each change in the right frame and compares state at the same
      // moment.
      rec.before_frame(in, false);
      game.frames(1);
      rec.after_frame(game.world().frame(), [&] { return state_hash(game.session); });
    }
  }
  // The hash passed here closes the recording with a checkpoint on the final state, unless the
  // last frame already has its own.
  std::string text() { return rec.text(game.world().frame(), state_hash(game.session)); }
  test::TestGame game;
  InputRecorder rec;
};

// Replays a recording into a fresh game on a save in memory, its checkpoints checked.
struct Replay {
  explicit Replay(const std::string& text)
      : rec(parse_recording(text, "recorded")),
        saves(rec.start_save, scenario_save_failures(rec.body)),
        game(rec.seed, false) {
    // The saves in memory are installed before the session is prepared and started, so the start
    // reads the recording's save and not the data folder.
    game.session.set_saves(&saves);
    game.session.prepare(game.backend.backend(), rec.seed);
    start_recorded(game.session, game.backend.backend(), rec);
    ScenarioRunner runner(
        game.session, game.backend, [&] { game.frames(1); }, [](const std::string&) {});
    // A checkpoint that differs throws ReplayMismatch out of this constructor, so building a
    // Replay is itself the test of the recording.
    runner.on_check = [&](const ScenarioCommand& c) { verifier.check(game.session, c, rec.body); };
    runner.run(rec.body);
  }
  // The order of these members matters: saves and game are initialized from rec, and game is
  // destroyed before the saves its session points to.
  Recording rec;
  ReplaySaves saves;
  test::TestGame game;
  CheckpointVerifier verifier{true};
};

TEST(Recording, WritesAHeaderChangesAnswersFoldedFramesAndCheckpoints) {
  test::TestGame g(7);
  InputRecorder rec(7, false, 4);
  Input in;
  // An answer is given between the two recorder calls, as a dialog would during a frame, so it is
  // written ahead of the frame it belongs to. The constant hash keeps the expected text
  // independent of the simulation.
  auto frame = [&](std::optional<DialogAnswer> answer = std::nullopt) {
    rec.before_frame(in, false);
    if (answer) rec.dialog_answer(*answer);
    g.frames(1);
    rec.after_frame(g.world().frame(), [] { return std::uint64_t{0xabc}; });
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
  // Frame 6 has been played but not yet written, so the failure comes out before its "frames 1",
  // where a replay needs to know of it. The double space shrinks to one.
  rec.save_failed(6, "disk  full");
  const std::string text = rec.text(g.world().frame(), 0xdef);
  EXPECT_EQ(text.substr(0, text.find('\n')), "virus-recording 1");
  EXPECT_NE(text.find("\nrules " + rules_version() + "\n"), std::string::npos);
  EXPECT_NE(text.find("\nseed 7\ncheckpoints 4\nstart new\nbegin\n"), std::string::npos);
  // Frames with unchanged input fold into one count: frames 2 and 3 become "frames 2", and the
  // answer in frame 4 starts a new one. Frame 4 is a checkpoint by the interval; frame 6 gets its
  // check only because the text ends there.
  EXPECT_EQ(text.substr(text.find("begin\n") + 6),
            "frames 1\n"
            "pointer 10 20.5\n"
            "hold\n"
            "frames 2\n"
            "answer 42\n"
            "frames 1\n"
            "check 4 0000000000000abc\n"
            "release\n"
            "key up down\n"
            "answer cancel\n"
            "frames 1\n"
            "key up up\n"
            "save-failed 6 disk full\n"
            "frames 1\n"
            "check 6 0000000000000def\n");
  const Recording r = parse_recording(text, "recorded");
  EXPECT_EQ(r.seed, 7u);
  EXPECT_EQ(r.checkpoint_every, 4u);
  EXPECT_FALSE(r.start_save);
  EXPECT_EQ(scenario_save_failures(r.body),
            (std::map<std::uint64_t, std::string>{{6, "disk full"}}));
}

TEST(Recording, ARecordedRunReplaysThroughEveryCheckpointToTheSameState) {
  RecordedRun run(11, 400);
  // A run that never left the menu would replay equally well while exercising almost nothing.
  ASSERT_NE(run.game.world().room(), RoomId(room_menu)) << "the input should have pressed Play";
  Replay replay(run.text());
  EXPECT_EQ(replay.verifier.checked(), 8u);  // the last frame is a checkpoint's own
  EXPECT_EQ(replay.game.world().frame(), run.game.world().frame());
  // The checkpoints have compared hashes already; going field by field names the one that differs.
  for (const auto& f : game_state_fields())
    EXPECT_EQ(field(replay.game.s(), f), field(run.game.s(), f)) << f.name;
}

TEST(Recording, StartsFromTheSaveTheRecordedGameLoadedAndNeverFromTheDataFolder) {
  test::TestGame first(3, false);
  test::write_file(first.data_dir() / "save.ini", "[save0]\nglobal.lvl=77\nglobal.kill=5\n");
  // The file is written and the capture put in front of the store before the session starts, since
  // the start is what loads the save. Only after it does capture.start() hold the record for the
  // recorder.
  CapturingSaves capture(*first.store);
  first.session.set_saves(&capture);
  first.session.start(first.backend.backend(), 3);
  InputRecorder rec(3, false, 10);
  rec.set_start(capture.start());
  for (int f = 0; f < 30; ++f) {
    rec.before_frame(first.world().input(), false);
    first.frames(1);
    rec.after_frame(first.world().frame(), [&] { return state_hash(first.session); });
  }
  const std::string text = rec.text(first.world().frame(), state_hash(first.session));
  EXPECT_NE(text.find("\nstart save\n"), std::string::npos);
  EXPECT_NE(text.find("record save0.global.lvl=77\n"), std::string::npos);
  Replay replay(text);
  EXPECT_EQ(replay.game.s().lvl, 77);
  EXPECT_EQ(replay.verifier.checked(), 3u);
  EXPECT_FALSE(std::filesystem::exists(replay.game.data_dir() / "save.ini"));
  // The replayed game did save, and those saves went to memory, which is why its data folder has
  // no file.
  EXPECT_GT(replay.saves.memory().saves(), 0u);
}

TEST(Recording, AnEditedInputIsReportedAtTheFirstCheckpointItChanges) {
  RecordedRun run(11, 400);
  std::string text = run.text();
  // One frame more before the button is next held, from the third checkpoint on.
  const auto third = text.find("check 150 ");
  const auto at = text.find("frames ", third);
  ASSERT_NE(at, std::string::npos);
  // The word "frames" and its space take seven characters, so the number runs from at + 7 to the
  // end of the line.
  const auto end = text.find('\n', at);
  const int n = std::stoi(text.substr(at + 7, end - at - 7));
  // With one more frame here, all later input arrives a frame late, while everything up to
  // checkpoint 150 stays as recorded.
  text.replace(at, end - at, "frames " + std::to_string(n + 1));
  try {
    Replay replay(text);
    FAIL() << "the edited recording replayed through every checkpoint";
  } catch (const ReplayMismatch& e) {
    EXPECT_EQ(e.last_good, 150u);
    EXPECT_GT(e.frame, 150u);
    EXPECT_NE(std::string(e.what()).find("parts from the recording at frame"), std::string::npos);
  }
}

// The golden session cut at a checkpoint in the middle of an outbreak: the rest of it, as a
// recording that starts from a snapshot of the simulation there, replays through the rest of
// the checkpoints to the same end as the whole.
TEST(Recording, ARecordingFromASnapshotPlaysOnToTheSameEnd) {
  const Recording golden =
      load_run_script(std::string(VIRUS_TEST_SCENARIO_DIR) + "/../golden/session.rec", true)
          .recording.value();
  // This run is driven command by command instead of through Replay, so that it can stop at a
  // checkpoint for the snapshot and then play on to give the end state to compare with.
  test::TestGame whole(golden.seed, false);
  ReplaySaves saves(golden.start_save, {});
  whole.session.set_saves(&saves);
  whole.session.start(whole.backend.backend(), golden.seed);
  ScenarioRunner runner(
      whole.session, whole.backend, [&] { whole.frames(1); }, [](const std::string&) {});
  std::string snapshot;
  std::size_t cut = 0;
  const auto& commands = golden.body.commands;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    runner.run_command(golden.body, commands[i]);
    // The first checkpoint that finds humans standing and infections under way.
    if (snapshot.empty() && commands[i].words[0] == "check" && whole.count("o_human") > 0 &&
        whole.count("o_b_spread") + whole.count("o_corpse") > 0) {
      snapshot = take_snapshot(whole.session);
      // The cut lies after the check command, which the snapshot already satisfies, so the rest
      // starts with the next input.
      cut = i + 1;
    }
  }
  ASSERT_FALSE(snapshot.empty()) << "no checkpoint of the golden session stands mid-outbreak";

  // This recorder sees no frames; it only supplies a header that starts from the snapshot.
  // Whatever follows "begin" in its text is dropped and replaced by the golden session's remaining
  // commands.
  InputRecorder header(golden.seed, false);
  header.set_start_snapshot(snapshot);
  const std::string made = header.text(0, 0);
  std::string text = made.substr(0, made.find("begin\n") + 6);
  std::size_t checks_after = 0;
  for (std::size_t i = cut; i < commands.size(); ++i) {
    if (commands[i].words[0] == "check") ++checks_after;
    std::string line;
    for (const auto& w : commands[i].words) line += (line.empty() ? "" : " ") + w;
    text += line + "\n";
  }
  ASSERT_NE(text.find("\nstart snapshot\nsnapshot "), std::string::npos);
  Replay rest(text);
  EXPECT_EQ(rest.verifier.checked(), checks_after);
  // The second game played only the frames after the cut, so equal numbers show that the snapshot
  // carries the frame counter too.
  EXPECT_EQ(rest.game.world().frame(), whole.world().frame());
  EXPECT_EQ(state_hash(rest.game.session), state_hash(whole.session));
  for (const auto& f : game_state_fields())
    EXPECT_EQ(field(rest.game.s(), f), field(whole.s(), f)) << f.name;
}

TEST(Recording, AHeaderThatCannotBeReadIsRefusedWithItsLine) {
  const std::string good =
      "virus-recording 1\nrules " + rules_version() + "\nseed 1\nstart new\nbegin\nframes 3\n";
  // The well-formed header is read first, so a refusal below comes from what a case changes and
  // not from the common form.
  EXPECT_NO_THROW(parse_recording(good, "r"));
  struct Case {
    std::string text, why;
  };
  const Case cases[] = {
      {"virus-recording 2\nrules x\nseed 1\nstart new\nbegin\n", "format 2"},
      {"virus-recording 1\nseed 1\nstart new\nbegin\n", "lacks its rules"},
      {"virus-recording 1\nrules x\nseed 1\nstart new\n", "no 'begin'"},
      {"virus-recording 1\nrules x\nseed -1\nstart new\nbegin\n", "header"},
      {"virus-recording 1\nrules x\nstart save\nrecord save0.nothing=1\nbegin\n", "no such key"},
      {"virus-recording 1\nrules x\nstart save\nrecord save0.global.lvl=0x10\nbegin\n", "number"},
      {"virus-recording 1\nrules x\nstart new\nbegin\ncheck 30 xyz\n", "hex"},
      {"virus-recording 1\nrules x\nstart new\nbegin\nseed 4\n", "seed"},
      {"virus-recording 1\nrules x\nstart snapshot\nbegin\n", "snapshot is missing"},
      {"virus-recording 1\nrules x\nstart snapshot\nsnapshot ab*d\nbegin\n", "base64"},
  };
  for (const auto& c : cases) {
    try {
      parse_recording(c.text, "r");
      // Unlike FAIL, this lets the loop go on, so one run reports all the cases that were wrongly
      // read.
      ADD_FAILURE() << "read: " << c.text;
    } catch (const ScenarioError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace virus
