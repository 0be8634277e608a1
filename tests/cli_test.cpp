// The program from outside: options, the headless run, scenarios and the state dump.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/test_world.h"

namespace virus {
namespace {

using test::run_program;
using test::TempDir;

using test::read_file;
using test::write_file;

// The option names are looked for in standard output, not in the error text, since help that was
// asked for is an answer and ends with status 0.
TEST(CliTest, HelpListsEveryOption) {
  const auto r = run_program("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* opt :
       {"--headless", "--seed", "--data-dir", "--scenario", "--frames", "--dump", "--record"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST(CliTest, BadOptionExitsTwoNamingIt) {
  const auto r = run_program("--headless --frames lots");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--frames"), std::string::npos) << r.err;
  EXPECT_EQ(run_program("--no-such-option").status, 2);
}

// The run must be long enough for a full save to be written. The key count alone would not notice
// a key under the wrong heading, so two sections are also matched together with the line that
// follows their heading.
TEST(CliTest, HundredFiftyOneFramesLeaveAFullSave) {
  TempDir dir;
  const auto r = run_program("--headless --data-dir " + dir.path().string() + " --frames 151");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string save = read_file(dir.path() / "save.ini");
  int keys = 0;
  // Each search starts one character past the last hit, so no key is counted twice, and npos ends
  // the loop.
  for (size_t at = save.find("global."); at != std::string::npos; at = save.find("global.", at + 1))
    ++keys;
  EXPECT_EQ(keys, 82);
  EXPECT_NE(save.find("[save0]\nglobal.lvl=10\n"), std::string::npos);
  EXPECT_NE(save.find("[code12]\nglobal.show_hp=0\n"), std::string::npos);
}

// Neither "a" nor "b" exists beforehand, so the program has to make the whole chain of folders.
// One frame is enough to leave a save there.
TEST(CliTest, MissingDataDirIsCreated) {
  TempDir dir;
  const auto nested = dir.path() / "a" / "b";
  ASSERT_EQ(run_program("--headless --data-dir " + nested.string() + " --frames 1").status, 0);
  EXPECT_TRUE(std::filesystem::exists(nested / "save.ini"));
}

TEST(CliTest, ScenarioRunsEndToEndAndDumps) {
  TempDir dir;
  std::string scenario = read_file(std::string(VIRUS_TEST_SCENARIO_DIR) + "/runner_basics.scn");
  // The 7 is the length of DUMPDIR. Each search starts again from the beginning of the text, so
  // the loop ends only because the temporary path does not contain that word itself.
  for (size_t at; (at = scenario.find("DUMPDIR")) != std::string::npos;)
    scenario.replace(at, 7, dir.path().string());
  write_file(dir.path() / "s.scn", scenario);
  // With "--dump -" the state goes to standard output, and the parse below takes all of it, so
  // nothing else may be printed there.
  const auto r = run_program("--headless --data-dir " + dir.path().string() + " --scenario " +
                             (dir.path() / "s.scn").string() + " --frames 2 --dump -");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto d = nlohmann::json::parse(r.out);
  EXPECT_EQ(d["seed"], 7);
  // Fourteen frames in all: the last 2 are those of --frames, which are added to the frames the
  // scenario runs itself.
  EXPECT_EQ(d["frame"], 5 + 2 + 1 + 3 + 1 + 2);
  EXPECT_EQ(d["room"], "room_menu");
  EXPECT_EQ(d["state"]["lvl"], 57);
  EXPECT_EQ(d["state"]["county_4_pop"], 321);
  EXPECT_EQ(d["entities"]["o_god"], 1);
  // A kind with no live entity is left out of the map instead of being listed as 0. d is const,
  // and operator[] on a const json must not be given a missing key, so count asks instead.
  EXPECT_EQ(d["entities"].count("o_dna"), 0u);
  // The dump holds more than a save does: 93 fields here against the 82 keys counted in the full
  // save above.
  ASSERT_EQ(d["state"].size(), 93u);
  const auto mid = nlohmann::json::parse(read_file(dir.path() / "mid.json"));
  EXPECT_EQ(mid["room"], "room_county");
  // 11 is 5 + 2 + 1 + 3, the sum above without its last two terms, so this dump shows the state
  // part way through the run.
  EXPECT_EQ(mid["frame"], 11);
  bool saw_room = false;
  for (const auto& e : d["events"])
    if (e["type"] == "room" && e["name"] == "room_county") saw_room = true;
  EXPECT_TRUE(saw_room);
  // Instances carry their kind, place and image.
  bool saw_god = false;
  for (const auto& i : d["instances"]) saw_god |= i["kind"] == "o_god";
  EXPECT_TRUE(saw_god);
}

// Each run has its own empty folder, so the second cannot start from the first one's save. Only
// the state is compared.
TEST(CliTest, SameSeedAndInputsReplayTheSameState) {
  TempDir a, b;
  const std::string args = " --seed 99 --frames 40 --dump -";
  const auto ra = run_program("--headless --data-dir " + a.path().string() + args);
  const auto rb = run_program("--headless --data-dir " + b.path().string() + args);
  ASSERT_EQ(ra.status, 0);
  EXPECT_EQ(nlohmann::json::parse(ra.out)["state"], nlohmann::json::parse(rb.out)["state"]);
}

TEST(CliTest, BrokenLinesExitTwoNamingFileAndLine) {
  struct Case {
    const char* text;
    int line;
    const char* says;
    bool started = false;  // found only once the game runs
  };
  const Case cases[] = {
      {"frames 1\nfly away\n", 2, "unknown command"},
      {"frames 1\n\nset no_such_field 3\n", 3, "unknown field"},
      {"frames 200\nroom room_moon\n", 2, "unknown screen"},
      {"# c\npress o_dna\n", 2, "no live o_dna", true},
      {"frames 151\ncreate o_nothing 1 2\n", 2, "unknown entity kind"},
      {"frames 1\npress o_nobody 1\n", 2, "unknown entity kind"},
      {"destroy o_nobody all\n", 1, "unknown entity kind"},
      {"frames -3\n", 1, "not a whole number"},
      {"frames 0x10\n", 1, "not a whole number"},
      {"frames 18446744073709551616\n", 1, "not a whole number"},
      {"seed -1\n", 1, "not a whole number"},
      {"frames 1\nseed 4\n", 2, "first command"},
      {"key 2 down\n", 1, "key"},
      {"answer maybe\n", 1, "answer"},
      {"pointer 3\n", 1, "wrong number of arguments"},
      {"set lvl 1e400\n", 1, "not a number"},
      {"frames 1\ndump DIR/blocker/d.json\n", 2, "dump file"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto file = dir.path() / "broken.scn";
    std::string text = c.text;
    if (auto at = text.find("DIR"); at != std::string::npos) text.replace(at, 3, dir.path());
    // This plain file stands where the dump row needs a folder, so DIR/blocker/d.json cannot be
    // opened even by a program that creates missing folders.
    write_file(dir.path() / "blocker", "a file where a folder would be");
    write_file(file, text);
    const auto r = run_program("--headless --data-dir " + dir.path().string() + " --scenario " +
                               file.string() + " --dump " + (dir.path() / "d.json").string());
    EXPECT_EQ(r.status, 2) << c.text;
    const std::string where = file.string() + ":" + std::to_string(c.line) + ":";
    EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "d.json"));  // nothing more is written
    // Refused before the game starts, so nothing was saved.
    EXPECT_EQ(std::filesystem::exists(dir.path() / "save.ini"), c.started) << c.text;
  }
}

TEST(CliTest, BadOptionsExitTwoNamingTheOption) {
  TempDir dir;
  write_file(dir.path() / "blocker", "x");
  const std::string d = " --data-dir " + dir.path().string() + " ";
  struct Case {
    std::string args;
    const char* says;
  };
  // Counts and seeds must be plain digits: +5, 0x10 and 1e3 are refused although their values
  // would fit.
  const Case cases[] = {
      {d + "--frames -1", "--frames"},
      {d + "--frames 18446744073709551616", "--frames"},
      {d + "--frames 0x10", "--frames"},
      {d + "--frames 1e3", "--frames"},
      {d + "--seed -1", "--seed"},
      {d + "--seed +5", "--seed"},
      {d + "--seed 99999999999999999999", "--seed"},
      {"--data-dir '' --frames 1", "--data-dir"},
      {d + "--scenario " + dir.path().string(), "is a folder"},
      {d + "--frames 1 --dump " + (dir.path() / "blocker" / "d.json").string(), "--dump"},
      {d + "--frames 1 --dump " + dir.path().string(), "--dump"},
  };
  for (const auto& c : cases) {
    const auto r = run_program("--headless" + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    // A first message at the very start of the output has no newline before it, so this finds only
    // a later one.
    EXPECT_EQ(r.err.find("\nvirus:"), std::string::npos) << r.err;  // one message
  }
  // All rows share this folder, so one check at the end covers them. Even one played frame leaves
  // a save, so its absence shows that the bad dump paths too were refused before the game began.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "save.ini"));
}

TEST(CliTest, TinyAndLargeCountsAreReadAsTheyStand) {
  TempDir dir;
  const auto file = dir.path() / "s.scn";
  // 1e-310 is below the smallest normal double, about 2.2e-308, and some number readers report
  // that as a range error. It must be accepted, unlike 1e400 above. The seed on the command line
  // is 2^64 - 1, the largest that fits.
  write_file(file, "set country_climate 1e-310\nset honor 1e300\npointer 1e-310 5\nframes 1\n");
  const auto r = run_program("--headless --data-dir " + dir.path().string() + " --scenario " +
                             file.string() + " --seed 18446744073709551615 --frames 0 --dump -");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto d = nlohmann::json::parse(r.out);
  EXPECT_EQ(d["state"]["honor"], 1e300);
  // The scenario's one frame and no more: --frames 0 is a valid count that adds nothing.
  EXPECT_EQ(d["frame"], 1);
}

TEST(CliTest, AClimateFarOutOfRangeGivesHumansTheNormalHealth) {
  TempDir dir;
  const auto file = dir.path() / "s.scn";
  // Read as an int unguarded, these were undefined behaviour (the sanitizer builds stop on it).
  write_file(file,
             "frames 1\nset country_climate 1e308\ncreate o_human 100 100\n"
             "set country_climate -1e308\ncreate o_human 200 100\n"
             "set country_climate 2.5\ncreate o_human 300 100\n");
  const auto r = run_program("--headless --data-dir " + dir.path().string() + " --scenario " +
                             file.string() + " --dump -");
  ASSERT_EQ(r.status, 0) << r.err;
  int humans = 0;
  const auto d = nlohmann::json::parse(r.out);
  for (const auto& i : d["instances"]) {
    if (i["kind"] != "o_human") continue;
    ++humans;
    const double hp_max = i["vars"]["hp_max"];
    // The bounds come to 60 and 200, and each human must fall within them whichever of the three
    // climates was set just before it was created.
    EXPECT_GE(hp_max, 100 * 0.6);  // the normal climate's range at country 3's development
    EXPECT_LE(hp_max, 100 * 0.6 + 140);
  }
  // Without this count the test would pass if no human were in the dump, since the loop would then
  // check nothing.
  EXPECT_EQ(humans, 3);
}

TEST(CliTest, SavesOfEarlierFramesStandWhenALineFails) {
  TempDir dir;
  const auto file = dir.path() / "s.scn";
  // Level 44 is saved during the 151 frames. Level 45 is set after them and no frame follows
  // before the press fails, so finding 44 in the file also shows that a failed run does not save
  // on its way out.
  write_file(file, "set lvl 44\nframes 151\nset lvl 45\npress o_dna\n");
  const auto r =
      run_program("--headless --data-dir " + dir.path().string() + " --scenario " + file.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(read_file(dir.path() / "save.ini").find("global.lvl=44"), std::string::npos);
}

TEST(CliTest, UnreadableScenarioExitsTwo) {
  TempDir dir;
  const auto r = run_program("--headless --data-dir " + dir.path().string() + " --scenario " +
                             (dir.path() / "missing.scn").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("missing.scn"), std::string::npos);
}

TEST(CliTest, QuitSavesWhatChangedSinceTheLastSave) {
  TempDir dir;
  const auto file = dir.path() / "s.scn";
  // DNA points picked up after the menu's save, then Quit on the menu.
  write_file(file, "frames 11\nset free 5\npress o_quit\nframes 1\n");
  const auto r = run_program("--headless --data-dir " + dir.path().string() + " --scenario " +
                             file.string() + " --dump -");
  ASSERT_EQ(r.status, 0) << r.err;
  // The newline in the searched text keeps a value such as 50 from passing as 5.
  EXPECT_NE(read_file(dir.path() / "save.ini").find("global.free=5\n"), std::string::npos);
  const auto d = nlohmann::json::parse(r.out);
  // Guards the index below: on an empty list size() - 1 would wrap round to a huge number.
  ASSERT_GE(d["events"].size(), 2u);
  const auto& last = d["events"][d["events"].size() - 1];
  EXPECT_EQ(last["type"], "save");
  // Frame 12 is the single frame run after the press, 11 + 1, so the save belongs to the quit and
  // not to the menu's earlier one.
  EXPECT_EQ(last["frame"], 12);
}

}  // namespace
}  // namespace virus
