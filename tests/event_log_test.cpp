// The event log and the draw record are kept only where a dump or a test reads them: a long run
// without one keeps nothing, while every dump still shows every event of the run.
#include <gtest/gtest.h>

#include "replay/dump.h"
#include "support/test_world.h"

namespace virus {
namespace {

// Outbreaks over and over: sounds, effects, service calls and screen changes every few frames.
void busy_outbreaks(test::TestGame& g, int rounds, const std::function<void()>& check) {
  const KindId human = KindRegistry::instance().find("o_human");
  // A round asks for at least 20 + 1500 + 30 = 1550 frames, and the five presses add up to 20
  // more; the length check in the first test rests on this sum.
  for (int r = 0; r < rounds; ++r) {
    *field_ptr(g.s(), "toxic") = 5;
    g.enter(room_game);
    g.frames(20);
    for (int i = 0; i < 5 && g.world().count(human) > 0; ++i) {
      g.hold_on(*g.world().nth(human, size_t(i)));
      g.frames(2);
      g.release();
      g.frames(2);
    }
    g.frames(1500);
    g.enter(room_menu);
    g.frames(30);
    check();
  }
}

TEST(EventLog, ALongRunWithoutADumpKeepsNoEventsAndNoDrawRecord) {
  test::TestGame g(9);
  g.backend.keep_records(false);
  busy_outbreaks(g, 8, [&] {
    // The event log belongs to the session and the three draw records to the backend, so each is
    // checked apart, at the end of every round.
    EXPECT_TRUE(g.session.events().events().empty());
    EXPECT_TRUE(g.backend.texts().empty());
    EXPECT_TRUE(g.backend.images().empty());
    EXPECT_TRUE(g.backend.effect_counts().empty());
  });
  // Eight rounds of at least 1550 frames make 12400, so the bound proves that the empty logs come
  // from a long run and not from one that stopped early.
  EXPECT_GT(g.world().frame(), 12000u);
}

TEST(EventLog, TheSameRunKeepsEveryEventWhenADumpWillReadThem) {
  test::TestGame g(9);
  busy_outbreaks(g, 2, [] {});
  EXPECT_GT(g.events("sound"), 0u);
  // The two rounds enter a room four times between them, which leaves a margin over the bound of
  // 2.
  EXPECT_GT(g.events("room"), 2u);
  EXPECT_GT(g.events("save"), 0u);
  EXPECT_FALSE(g.backend.effect_counts().empty());
}

TEST(EventLog, ADumpIsWantedByTheOptionOrByADumpLine) {
  // Either source is enough by itself. The last row has the word dump in a comment, so the answer
  // must come from the parsed commands and not from a search of the text.
  const struct {
    const char* option;
    const char* scenario;
    bool wanted;
  } cases[] = {
      {"", "frames 10\n", false},
      {"", "", false},
      {"-", "", true},
      {"out.json", "frames 3\n", true},
      {"", "frames 3\ndump mid.json\nframes 3\n", true},
      {"", "# dump in a comment\nframes 3\n", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dump_wanted(c.option, parse_scenario(c.scenario, "t")), c.wanted)
        << "'" << c.option << "' / " << c.scenario;
}

TEST(EventLog, AScenariosDumpLineShowsEveryEventWithOrWithoutAnEndDump) {
  test::TempDir dir;
  const auto scn = dir.path() / "run.scn";
  const std::string mid = (dir.path() / "mid_%.json").string();
  // The name picks both the data folder and the dump file, so the two runs share nothing but the
  // scenario file, which is written again for each.
  auto run = [&](const std::string& name, const std::string& extra) {
    std::string file = mid;
    file.replace(file.find('%'), 1, name);
    test::write_file(scn,
                     "set toxic 3\nroom room_game\nframes 20\npress o_human\nframes 3\n"
                     "release\nframes 400\ndump " +
                         file + "\nframes 5\n");
    const auto r = test::run_program("--headless --data-dir " + (dir.path() / name).string() +
                                     " --scenario " + scn.string() + extra);
    EXPECT_EQ(r.status, 0) << r.err;
    return test::read_file(file);
  };
  const std::string alone = run("alone", "");
  const std::string with_end = run("with_end", " --dump " + (dir.path() / "end.json").string());
  // The files are compared as whole texts: an end dump asked for on the command line must not
  // change a byte of the one written midway.
  EXPECT_EQ(alone, with_end);
  const auto dump = nlohmann::json::parse(alone);
  bool sound = false;
  for (const auto& e : dump["events"]) sound = sound || e["type"] == "sound";
  EXPECT_TRUE(sound);
  EXPECT_FALSE(dump["texts"].empty());
}

}  // namespace
}  // namespace virus
