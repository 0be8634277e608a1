// The save file: what is written, in what order, and what is read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/save_file.h"
#include "persist/ini_file.h"
#include "support/test_world.h"

namespace virus {
namespace {

using test::TestGame;

using test::read_file;
using test::write_file;

// (section, key, value) in file order.
struct Line {
  std::string section, key, value;
};
// A small reader of its own, apart from IniFile, because the tests need the order of the lines in
// the file and would have to notice a key written twice.
std::vector<Line> read_lines(const std::string& text) {
  std::vector<Line> out;
  std::istringstream in(text);
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // For "[save0]" the bracket is found at 6, so 5 characters from position 1 give "save0".
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    // In a line without '=' the position is npos, and npos + 1 wraps to 0, so the whole line
    // becomes both key and value.
    const auto eq = line.find('=');
    out.push_back({section, line.substr(0, eq), line.substr(eq + 1)});
  }
  return out;
}

// A file holding the whole record of `s`, written by the game itself.
std::string record_text(const GameState& s) {
  TestGame g;
  // The whole state is replaced after the game has started, so nothing that the start set up
  // remains in the record.
  g.s() = s;
  save_game(g.game());
  return read_file(g.store->path());
}

TEST(SaveFileTest, RecordHasEightyTwoKeysInTableOrder) {
  TestGame g;
  g.frames(151);
  const auto lines = read_lines(read_file(g.store->path()));
  ASSERT_EQ(lines.size(), 82u);
  const auto& record = save_record();
  // Both sides of this comparison follow save_record(), so a changed order of the table itself
  // would pass here. The rows checked by fixed position below are what catches that.
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].section, record[i].section);
    EXPECT_EQ(lines[i].key, record[i].key);
  }
  // A few rows of the table, by position.
  EXPECT_EQ(lines[0].section + " " + lines[0].key, "save0 global.lvl");
  EXPECT_EQ(lines[22].section + " " + lines[22].key, "state1 global.county_11_pop");
  EXPECT_EQ(lines[27].section + " " + lines[27].key, "save22 global.nation");
  EXPECT_EQ(lines[29].section + " " + lines[29].key, "ach0 global.achivement");
  EXPECT_EQ(lines[69].section + " " + lines[69].key, "ach40 global.achivement_40");
  EXPECT_EQ(lines[77].section + " " + lines[77].key, "code8 global.virus_up_1");
  EXPECT_EQ(lines[81].section + " " + lines[81].key, "code12 global.show_hp");
  EXPECT_EQ(lines[0].value, "10");
  EXPECT_EQ(lines[4].value, "6");  // Damage
  EXPECT_EQ(lines[12].value, "1000");
}

TEST(SaveFileTest, SavesComeFromTheResetEntityAndEveryHundredFiftyFrames) {
  TestGame g;
  std::vector<std::uint64_t> frames;
  g.frames(301);
  for (const auto& e : g.session.events().events())
    if (e.type == "save") frames.push_back(e.frame);
  EXPECT_EQ(frames, (std::vector<std::uint64_t>{0, 150, 300}));
}

// county and effects are saved with values other than those expected, 8 and 0, and come back as 3
// and 1: the start of the game sets them over what was loaded. The remaining fields must arrive as
// saved.
TEST(SaveFileTest, LevelFiftySevenLoadsWithCountryThreeAndEffectsOn) {
  GameState saved;
  saved.lvl = 57;
  saved.county = 8;
  saved.effects = 0;
  saved.show_hp = 1;
  saved.show_fps = 1;
  saved.lang = 2;
  saved.name = 21;
  const std::string text = record_text(saved);
  TestGame g(1, false);
  write_file(g.data_dir() / "save.ini", text);
  g.start();
  EXPECT_EQ(g.s().lvl, 57);
  EXPECT_EQ(g.s().county, 3);
  EXPECT_EQ(g.s().effects, 1);
  EXPECT_EQ(g.s().show_hp, 1);
  EXPECT_EQ(g.s().show_fps, 1);
  EXPECT_EQ(g.s().lang, 2);
  EXPECT_EQ(g.s().name, 21);  // the stored name replaces the drawn one
}

TEST(SaveFileTest, MissingSectionReadsAsZeroAndTheRestLoads) {
  GameState saved;
  saved.honor = 4321;
  saved.kill = 99;
  std::string text = record_text(saved);
  const auto at = text.find("[save23]");
  // Needed before the erase, which throws if the position is npos.
  ASSERT_NE(at, std::string::npos);
  // The search for the next header starts one character later, so it does not find the bracket of
  // "[save23]" itself. The header and its keys go together.
  text.erase(at, text.find('[', at + 1) - at);
  TestGame g(1, false);
  write_file(g.data_dir() / "save.ini", text);
  g.start();
  EXPECT_EQ(g.s().honor, 0);
  EXPECT_EQ(g.s().kill, 99);
  EXPECT_EQ(g.s().lvl, 10);
}

// The text has no end line and no backup, so a value that is not a number simply reads as 0.
TEST(SaveFileTest, CommonNumberFormsLoad) {
  // Reordered sections, quotes, blanks, CRLF, a byte-order mark, comments, a foreign section.
  const std::string text =
      "\xEF\xBB\xBF; written by hand\r\n"
      "# another comment\r\n"
      "[save9]\r\nglobal.kill = \"1500.000000\"\r\n"
      "[other]\r\nkeep=me\r\n"
      "[save0]\r\n  global.lvl   =   \"57.000000\"  \r\n"
      "[save23]\r\nglobal.honor=57.5\r\n"
      "[code7]\r\nglobal.lang='2'\r\n"
      "[save3]\r\nglobal.free=abc\r\n"
      "[save4]\r\nglobal.acid=0x10\r\n"
      "[save5]\r\nglobal.infections=nan\r\n"
      "[save6]\r\nglobal.spread=12abc\r\n";
  TestGame g(1, false);
  write_file(g.data_dir() / "save.ini", text);
  g.start();
  EXPECT_EQ(g.s().lvl, 57);
  EXPECT_EQ(g.s().kill, 1500);
  EXPECT_EQ(g.s().honor, 57.5);
  EXPECT_EQ(g.s().lang, 2);
  // From here on the values are no plain decimal numbers. They read as 0, and no part of them is
  // used: 0x10 does not give 16 and 12abc does not give 12.
  EXPECT_EQ(g.s().free, 0);
  EXPECT_EQ(g.s().acid, 0);
  EXPECT_EQ(g.s().infections, 0);
  EXPECT_EQ(g.s().spread, 0);
}

// One foreign key has a section to itself and one shares "[save0]" with the record. Both must come
// through two saves, the one at the start and the one at frame 150.
TEST(SaveFileTest, SectionsAndKeysTheRecordDoesNotNameSurviveSaves) {
  TestGame g(1, false);
  write_file(g.data_dir() / "save.ini", "[mods]\nvolume=11\n[save0]\nglobal.lvl=40\nnote=keep\n");
  g.start();  // the reset entity saves at once
  g.frames(151);
  IniFile ini;
  ASSERT_TRUE(ini.load(g.data_dir() / "save.ini"));
  EXPECT_EQ(ini.get("mods", "volume").value_or(""), "11");
  EXPECT_EQ(ini.get("save0", "note").value_or(""), "keep");
  EXPECT_EQ(ini.get("save0", "global.lvl").value_or(""), "40");
}

TEST(SaveFileTest, SaveReplacesTheFileInsteadOfRewritingItInPlace) {
  TestGame g;
  const auto path = g.store->path();
  const auto old_link = g.data_dir() / "old.ini";
  // The hard link is a second name for the same file on disk. Writing in place would change what
  // both names show; putting a new file at the path leaves the link with the old contents.
  std::filesystem::create_hard_link(path, old_link);
  const std::string before = read_file(old_link);
  g.s().lvl = 123;
  save_game(g.game());
  // The old file's contents are untouched (a crash mid-save would leave it whole); the new one
  // is complete and ends with the end line; no temporary file is left behind.
  EXPECT_EQ(read_file(old_link), before);
  EXPECT_NE(read_file(path).find("global.lvl=123"), std::string::npos);
  EXPECT_TRUE(ends_whole(read_file(path)));
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(g.data_dir()))
    files.push_back(e.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before the comparison.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"old.ini", "save.ini", "save.ini.bak"}));
}

TEST(SaveFileTest, RoundTripKeepsFractionsExactly) {
  const double values[] = {0, 57, -3, 0.1, 1e20, 123456789012.0, 2.0 / 3.0};
  // The comparison is exact, not near. 2.0 / 3.0 has no short decimal form, so it comes back only
  // if enough digits are written.
  for (double v : values) EXPECT_EQ(parse_save_number(format_save_number(v)), v) << v;
}

// The two levels stand on either side of the limit: 14 still gets a popup, 15 does not.
TEST(ResetEntityTest, ClearsTheOutbreakSavesAndGreetsNewPlayersBelowLevelFifteen) {
  for (double level : {14.0, 15.0}) {
    TestGame g;
    g.s().lvl = level;
    g.s().antidote = 55;
    g.s().time = 12;
    g.s().time_2 = 3;
    // The start of the game has already made a popup at level 10, so only the difference counts.
    // The checks after create() run without a frame in between, so the entity does its work while
    // it is created.
    const int popups = g.count("o_popup_1");
    g.world().create("o_reset_all", 0, 0);
    EXPECT_EQ(g.s().antidote, 0);
    EXPECT_EQ(g.s().time, 0);
    EXPECT_EQ(g.s().time_2, 0);
    EXPECT_EQ(g.count("o_popup_1") - popups, level < 15 ? 1 : 0) << level;
    const auto lines = read_lines(read_file(g.store->path()));
    EXPECT_EQ(lines.size(), 82u);
  }
}

// Each fading step takes 1/200 off alpha, so the first gives 0.995. After 198 more frames 199
// steps are done and the popup is still there; the next one removes it. Meanwhile it rises by 1 a
// frame, 90 in the first 90.
TEST(HintPopupTest, OpaqueNinetyFramesThenFadesTwoHundredAndGoes) {
  TestGame g;  // level 10: the menu's reset entity made a popup at start
  Entity* popup = g.nth("o_popup_1");
  ASSERT_NE(popup, nullptr);
  const double y0 = popup->y;
  g.frames(89);
  EXPECT_EQ(popup->alpha, 1);
  EXPECT_EQ(popup->image_name(), "s_popup_1_eng");
  g.s().lang = 2;
  g.frames(1);  // frame 90: the timer fires and the first fading step is made
  EXPECT_EQ(popup->image_name(), "s_popup_1_ru");
  EXPECT_NEAR(popup->alpha, 0.995, 1e-9);
  EXPECT_DOUBLE_EQ(popup->y, y0 - 90);
  g.frames(198);
  ASSERT_EQ(g.count("o_popup_1"), 1);
  g.frames(1);  // the 200th fading frame
  // From here on the popup is looked up by count, since the pointer must not be used once the
  // entity is gone.
  EXPECT_EQ(g.count("o_popup_1"), 0);
}

TEST(HintPopupTest, PressesDoNothing) {
  TestGame g;
  g.enter(room_county);  // an open stretch of screen near the top, away from the controls
  Entity* popup = g.world().create("o_popup_1", 300, 60);
  g.hold_on(*popup);
  // 30 frames are well short of the 90 before fading, so an alpha below 1 or a missing popup could
  // only come from the press.
  g.frames(30);
  EXPECT_EQ(g.count("o_popup_1"), 1);
  EXPECT_EQ(popup->alpha, 1);
}

}  // namespace
}  // namespace virus
