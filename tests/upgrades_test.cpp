// The upgrade button, the eighteen choice icons, the upgrade screens' info lines and the type
// bonus, against the headless backend and end to end through scenarios.
#include "progression/upgrades.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/test_world.h"

namespace virus {
namespace {

using test::TestGame;

// One upgrade screen. Its icons are named prefix plus 1 to `icons`, and pressing icon k there
// stores k in `value` and sets info to first_info + k - 1: o_c_4 gives 8 + 4 - 1 = 11.
struct ScreenCase {
  Room room;
  const char* prefix;
  int icons;
  int first_info;
  double GameState::*value;
};
// The order carries meaning: a row's index plus one is the virus_up flag that opens its screen, so
// room_lvl_60 at index 2 belongs to flag 3.
const ScreenCase kScreens[] = {
    {room_lvl_15, "o_climate_", 5, 13, &GameState::climate},
    {room_lvl_30, "o_c_", 5, 8, &GameState::c},
    {room_lvl_60, "o_nation_", 3, 18, &GameState::nation},
    {room_lvl_180, "o_type_", 5, 21, &GameState::type},
};

std::string icon(const ScreenCase& sc, int k) {
  return sc.prefix + std::to_string(k);
}

// Presses an entity for exactly one frame.
void tap(TestGame& g, const Entity& e) {
  g.hold_on(e);
  g.frames(1);
  g.release();
}

// Texts drawn at the info line in the last frame.
std::vector<DrawnText> info_line(TestGame& g) {
  // Texts are matched by exact position, so anything drawn elsewhere on the screen is left out.
  std::vector<DrawnText> out;
  for (const auto& t : g.backend.texts())
    if (t.x == kUpgradeInfoX && t.y == kUpgradeInfoY) out.push_back(t);
  return out;
}

TEST(UpgradeButtonTest, ShowsWhileAnyFlagIsUp) {
  TestGame g;
  g.frames(1);
  Entity* b = g.nth("o_lvl_up");
  ASSERT_NE(b, nullptr) << "the menu holds the upgrade button";
  EXPECT_EQ(b->alpha, 0);
  for (int f = 1; f <= 4; ++f) {
    // Clearing the whole array first leaves a single flag up each round, so every flag is shown to
    // be enough by itself.
    g.s().virus_up = {};
    g.s().virus_up[static_cast<size_t>(f)] = 1;
    g.frames(1);
    EXPECT_EQ(b->alpha, 1) << "flag " << f;
  }
  g.s().virus_up = {};
  g.frames(1);
  EXPECT_EQ(b->alpha, 0);
}

TEST(UpgradeButtonTest, EachFlagOpensItsScreenAfterTheGuardAndIsCleared) {
  for (const ScreenCase& sc : kScreens) {
    // The distance from the table's start gives the index, which is why the loop must bind sc by
    // reference and not copy it.
    const int flag = static_cast<int>(&sc - kScreens) + 1;
    SCOPED_TRACE(flag);
    TestGame g;
    g.s().virus_up[static_cast<size_t>(flag)] = 1;
    // The menu's button was created when the menu opened: shut for its first 9 frames.
    g.hold_on(*g.nth("o_lvl_up"));
    // The button is held over these nine frames without effect; the tenth, still the same hold, is
    // the first that can be accepted.
    g.frames(9);
    EXPECT_EQ(g.game().room(), room_menu);
    EXPECT_EQ(g.events("sound", "sound_ok"), 0u);
    EXPECT_EQ(g.s().virus_up[static_cast<size_t>(flag)], 1);
    g.frames(1);
    g.release();
    EXPECT_EQ(g.game().room(), sc.room);
    EXPECT_EQ(g.s().virus_up[static_cast<size_t>(flag)], 0);
    EXPECT_EQ(g.events("sound", "sound_ok"), 1u);
  }
}

TEST(UpgradeButtonTest, OnePressOpensOneScreenLeavingLaterFlagsUp) {
  TestGame g;
  g.s().virus_up[2] = 1;
  g.s().virus_up[4] = 1;
  // Ten frames take the button past its guard, so the single held frame below is enough.
  g.frames(10);
  g.hold_on(*g.nth("o_lvl_up"));
  g.frames(1);
  // With flags 2 and 4 up, the lower one is served first and the other waits for a further press.
  EXPECT_EQ(g.game().room(), room_lvl_30);
  EXPECT_EQ(g.s().virus_up[2], 0);
  EXPECT_EQ(g.s().virus_up[4], 1);
  EXPECT_EQ(g.events("sound", "sound_ok"), 1u);
}

TEST(UpgradeButtonTest, PressWithoutFlagsDoesNothing) {
  TestGame g;
  g.frames(10);
  Entity* b = g.nth("o_lvl_up");
  g.hold_on(*b);
  // The hold lasts well past the guard, so it is the missing flags that keep the menu open, not
  // the wait.
  g.frames(20);
  EXPECT_EQ(g.game().room(), room_menu);
  EXPECT_EQ(g.events("sound", "sound_ok"), 0u);
}

TEST(UpgradeIconTest, CurrentValueIsOpaqueFromTheFirstFrame) {
  for (const ScreenCase& sc : kScreens) {
    SCOPED_TRACE(sc.prefix);
    TestGame g;
    g.enter(sc.room);
    g.frames(1);
    for (int k = 1; k <= sc.icons; ++k) {
      Entity* e = g.nth(icon(sc, k));
      ASSERT_NE(e, nullptr) << icon(sc, k);
      // The value in force is 1 on all four screens of a new game, so only the first icon is
      // opaque.
      EXPECT_EQ(e->alpha, k == 1 ? 1 : 0.25) << k;
    }
  }
}

TEST(UpgradeIconTest, PressOnItsScreenChoosesAndExplainsInTheSameFrame) {
  for (const ScreenCase& sc : kScreens) {
    for (int k = 1; k <= sc.icons; ++k) {
      SCOPED_TRACE(icon(sc, k));
      TestGame g;
      g.enter(sc.room);
      g.frames(1);
      // No screen has a line for -666, so the number checked below can only come from the press.
      g.s().info = -666;
      tap(g, *g.nth(icon(sc, k)));
      EXPECT_EQ(g.s().*sc.value, k);
      EXPECT_EQ(g.s().info, sc.first_info + k - 1);
      // The icons that were not chosen must dim in the same frame, including the one that was
      // opaque before.
      for (int j = 1; j <= sc.icons; ++j) EXPECT_EQ(g.nth(icon(sc, j))->alpha, j == k ? 1 : 0.25);
      ASSERT_EQ(info_line(g).size(), 1u);
      EXPECT_EQ(info_line(g)[0].text, upgrade_info_text(sc.room, sc.first_info + k - 1, 1));
    }
  }
}

TEST(UpgradeIconTest, ElsewhereAPressOnlyExplains) {
  TestGame g;
  g.enter(room_lvl_15);  // the climate screen, with a colour and a nation icon brought in
  Entity* colour = g.world().create("o_c_4", 300, 200);
  Entity* nation = g.world().create("o_nation_2", 300, 560);
  g.frames(1);
  tap(g, *colour);
  EXPECT_EQ(g.s().c, 1);
  // The number still follows the icon's own table, 8 + 4 - 1 = 11 here and 18 + 2 - 1 = 19 below,
  // while the choices themselves stay at 1.
  EXPECT_EQ(g.s().info, 11);
  tap(g, *nation);
  EXPECT_EQ(g.s().nation, 1);
  EXPECT_EQ(g.s().info, 19);
  EXPECT_EQ(g.events("sound"), 0u);
}

TEST(UpgradeIconTest, FirstTypeChoosesItselfWhereverItIsCreated) {
  TestGame g;
  g.frames(1);
  g.world().create("o_type_1", 300, 200);
  // No frame has run since the icon was created, so the choice is made by creation itself.
  EXPECT_EQ(g.s().type, 1);
  EXPECT_EQ(g.s().info, 21);
  // On the type screen the first line shows from its first frame.
  g.s().type = 0;
  g.s().info = -666;
  // Type and info were reset above, so opening the screen has to set both again.
  g.enter(room_lvl_180);
  EXPECT_EQ(g.s().type, 1);
  g.frames(1);
  ASSERT_EQ(info_line(g).size(), 1u);
  EXPECT_EQ(info_line(g)[0].text, std::string(11, ' ') + "Type V001. Damage +15");
}

TEST(UpgradeInfoTest, EachScreenDrawsItsOwnLinesInBothLanguages) {
  struct Line {
    Room room;
    int info;
    int en_blanks;
    const char* en;
    int ru_blanks;
    const char* ru;
  };
  // clang-format off
  const Line lines[] = {
      {room_lvl_15, 13, 19, "Desert stability", 10, "Устойчивость в пустыне"},
      {room_lvl_15, 14, 19, "Tropic stability", 10, "Устойчивость в тропиках"},
      {room_lvl_15, 15, 15, "Cold climate stability", 5, "Устойчивость в холодном климате"},
      {room_lvl_15, 16, 14, "Normal climate stability", 5, "Устойчивость в нормальном климате"},
      {room_lvl_15, 17, 19, "Urban stability", 4, "Устойчивость в городском окружении"},
      {room_lvl_30, 8, 1, "Red virus. 2X chance to get new DNA", 8, "Удвоенный шанс получить ДНК"},
      {room_lvl_30, 9, 0, "Blue virus. Slowing vaccine development", 8, "Замедляет разработку вакцины"},
      {room_lvl_30, 10, 0, "Purple virus. Randomly decreased immunity", 8, "Случайно снижает иммунитет"},
      {room_lvl_30, 11, 11, "Green virus. Random spread", 9, "Случайно распостраняется"},
      {room_lvl_30, 12, 10, "Black virus. Random killing", 13, "Случайно убивает"},
      {room_lvl_60, 18, 15, "European stability", 1, "Европейская антропогенная стабильность"},
      {room_lvl_60, 19, 16, "Asian stability", 2, "Азиатская антропогенная стабильность"},
      {room_lvl_60, 20, 16, "African stability", 1, "Африканская антропогенная стабильность"},
      {room_lvl_180, 21, 11, "Type V001. Damage +15", 9, "Type V001. Урон +15"},
      {room_lvl_180, 22, 11, "Type V002. infections +15", 9, "Type V002. Инфекций +15"},
      {room_lvl_180, 23, 11, "Type V003. Spread +15", 9, "Type V003. Спред +15"},
      {room_lvl_180, 24, 11, "Type V004. Reduction +15", 9, "Type V004. Сила +15"},
      {room_lvl_180, 25, 11, "Type V005. Complexity +15", 9, "Type V005. Сложность +15"},
  };
  // clang-format on
  for (const Line& l : lines) {
    SCOPED_TRACE(l.info);
    TestGame g;
    g.enter(l.room);
    // Set after entering, because opening the type screen writes its own info number, 21.
    g.s().info = l.info;
    g.frames(1);
    auto drawn = info_line(g);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, std::string(static_cast<size_t>(l.en_blanks), ' ') + l.en);
    EXPECT_EQ(drawn[0].font, Font::f_1);
    EXPECT_EQ(drawn[0].colour, colours::black);
    g.s().lang = 2;
    g.frames(1);
    drawn = info_line(g);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, std::string(static_cast<size_t>(l.ru_blanks), ' ') + l.ru);
    EXPECT_EQ(drawn[0].font, Font::f_1ru);
    // Neither wording is drawn for a language other than these two, so the line stays empty.
    g.s().lang = 3;
    g.frames(1);
    EXPECT_TRUE(info_line(g).empty());
  }
}

TEST(UpgradeInfoTest, MenuKeepsItsOwnWordingOfTheChoice) {
  TestGame g;
  g.enter(room_lvl_15);
  g.frames(10);
  tap(g, *g.nth("o_climate_1"));
  ASSERT_EQ(info_line(g).size(), 1u);
  EXPECT_EQ(info_line(g)[0].text, std::string(19, ' ') + "Desert stability");
  g.hold_on(*g.nth("o_play"));
  g.frames(1);
  g.release();
  ASSERT_EQ(g.game().room(), room_menu);
  // One more frame runs so that the texts looked at are those the menu draws.
  g.frames(1);
  bool menu_line = false;
  for (const auto& t : g.backend.texts()) {
    EXPECT_NE(t.text, std::string(19, ' ') + "Desert stability");
    // The two wordings differ only in their leading blanks, 17 on the menu against 19 on the
    // climate screen, so the whole string is compared.
    menu_line |= t.text == std::string(17, ' ') + "Desert stability";
  }
  EXPECT_TRUE(menu_line);
}

TEST(UpgradeInfoTest, ValuesOutsideTheScreensRangeDrawNothing) {
  struct Case {
    Room room;
    double info;
  };
  // Mostly the numbers just outside each range, such as 12 and 18 around the climate screen's 13
  // to 17. 8.5 lies inside the range of room_lvl_30 but is not whole, so it has no line either.
  const Case cases[] = {{room_lvl_15, 12},   {room_lvl_15, 18},  {room_lvl_30, 13},
                        {room_lvl_60, 21},   {room_lvl_180, 20}, {room_lvl_180, 26},
                        {room_lvl_15, -666}, {room_lvl_30, 8.5}, {room_menu, 99}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << kRoomNames[k.room] << " " << k.info);
    TestGame g;
    g.enter(k.room);
    g.s().info = k.info;
    g.frames(1);
    EXPECT_TRUE(info_line(g).empty());
  }
}

TEST(TypeBonusTest, PlayPaysTheChosenTypeOnceOnTheWayOut) {
  // Ordered by type: type k adds to stats[k - 1], so type 3 pays into spread.
  const double GameState::*stats[] = {&GameState::acid, &GameState::infections, &GameState::spread,
                                      &GameState::resist, &GameState::difficulty};
  // Type 0 stands for no choice at all and must pay nothing. It is written after the screen has
  // opened, since opening would turn it into 1.
  for (int type = 0; type <= 5; ++type) {
    SCOPED_TRACE(type);
    TestGame g;
    g.enter(room_lvl_180);
    g.frames(10);
    // Type 1 is left as the screen chose it on opening; the others are pressed.
    if (type == 0)
      g.s().type = 0;
    else if (type > 1)
      tap(g, *g.nth("o_type_" + std::to_string(type)));
    // A copy taken after the choice but before Play, so the differences below come from leaving
    // the screen and not from choosing.
    const GameState before = g.s();
    g.hold_on(*g.nth("o_play"));
    g.frames(5);  // accepted in the first; the menu's own Play waits 10 frames
    g.release();
    EXPECT_EQ(g.game().room(), room_menu);
    for (int k = 1; k <= 5; ++k)
      EXPECT_EQ(g.s().*stats[k - 1], before.*stats[k - 1] + (k == type ? 15 : 0)) << k;
    EXPECT_EQ(g.s().type, before.type);  // never cleared
  }
}

TEST(TypeBonusTest, LeavingByQuitPaysNothing) {
  TestGame g;
  g.enter(room_lvl_180);
  g.frames(10);
  const GameState before = g.s();
  g.hold_on(*g.nth("o_quit"));
  g.frames(1);
  g.release();
  EXPECT_EQ(g.game().room(), room_menu);
  // Opening the screen chose type 1, whose bonus would go to acid, so acid is the stat that would
  // show a payment.
  EXPECT_EQ(g.s().acid, before.acid);
}

// --- End to end through the headless program. ---

struct ScenarioRun {
  // The state the program printed at the end of its run.
  nlohmann::json last;
  std::map<std::string, nlohmann::json> dumps;  // by file stem
};

// Runs a scenario file in the built program within a temporary folder and gathers its dumps.
// Everything is parsed into the result before the folder is removed on return, and a program that
// fails is reported with its error output.
ScenarioRun run_scenario(const std::string& name) {
  test::TempDir dir;
  std::string text = test::read_file(std::string(VIRUS_TEST_SCENARIO_DIR) + "/" + name + ".scn");
  // Scenarios write DUMPDIR where a folder is needed; each one becomes this run's folder, so the
  // dumps land where they are collected below.
  for (size_t at; (at = text.find("DUMPDIR")) != std::string::npos;)
    text.replace(at, 7, dir.path().string());
  const auto file = dir.path() / "s.scn";
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // program reads it.
  std::ofstream(file, std::ios::binary) << text;
  const auto r = test::run_program("--headless --data-dir " + dir.path().string() + " --scenario " +
                                   file.string() + " --dump -");
  EXPECT_EQ(r.status, 0) << r.err;
  ScenarioRun run;
  run.last = nlohmann::json::parse(r.out);
  // Each dump is filed under its name without the extension, so after_pickup.json is found as
  // "after_pickup".
  for (const auto& f : std::filesystem::directory_iterator(dir.path()))
    if (f.path().extension() == ".json")
      run.dumps[f.path().stem().string()] = nlohmann::json::parse(test::read_file(f.path()));
  return run;
}

TEST(UpgradeScenarioTest, PickupAtTwentyNineLeadsToTheClimateChoiceAndBack) {
  const auto run = run_scenario("upgrade_climate");
  const auto& pickup = run.dumps.at("after_pickup")["state"];
  EXPECT_EQ(pickup["lvl"], 31);
  EXPECT_EQ(pickup["free"], 2);
  EXPECT_EQ(pickup["virus_up_1"], 1);
  const auto& on = run.dumps.at("on_screen");
  EXPECT_EQ(on["room"], "room_lvl_15");
  EXPECT_EQ(on["state"]["virus_up_1"], 0);
  const auto& d = run.last;
  EXPECT_EQ(d["room"], "room_menu");
  EXPECT_EQ(d["state"]["climate"], 3);
  // Climate 3 is the third line of a screen that starts at 13: 13 + 3 - 1 = 15.
  EXPECT_EQ(d["state"]["info"], 15);
  const std::vector<std::string> rooms = test::rooms_visited(d);
  // Only the last three screens count here, whatever the scenario passed through earlier; the list
  // must hold at least three.
  const std::vector<std::string> tail(rooms.end() - 3, rooms.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"room_menu", "room_lvl_15", "room_menu"}));
}

TEST(UpgradeScenarioTest, TypeScreenAddsFifteenToTheChosenStatOnce) {
  const auto run = run_scenario("upgrade_type");
  EXPECT_EQ(run.dumps.at("on_screen")["room"], "room_lvl_180");
  EXPECT_EQ(run.dumps.at("on_screen")["state"]["virus_up_4"], 0);
  const auto& s = run.last["state"];
  EXPECT_EQ(run.last["room"], "room_menu");
  EXPECT_EQ(s["lvl"], 181);
  EXPECT_EQ(s["type"], 3);
  // Type 3 pays into spread, written as the value before plus the bonus; the other four stats are
  // checked to show that none of it went to them.
  EXPECT_EQ(s["spread"], 4 + 15);
  EXPECT_EQ(s["acid"], 6);
  EXPECT_EQ(s["infections"], 6);
  EXPECT_EQ(s["resist"], 1);
  EXPECT_EQ(s["difficulty"], 1);
}

TEST(UpgradeScenarioTest, TwoFlagsOpenTwoScreensOnTwoPresses) {
  const auto run = run_scenario("upgrade_two_flags");
  const auto& first = run.dumps.at("first");
  EXPECT_EQ(first["room"], "room_lvl_15");
  EXPECT_EQ(first["state"]["virus_up_1"], 0);
  // The first press used up flag 1 alone; flag 2 stays up through the return to the menu and opens
  // room_lvl_30 on the second press.
  EXPECT_EQ(first["state"]["virus_up_2"], 1);
  EXPECT_EQ(first["state"]["lvl"], 61);
  const auto& back = run.dumps.at("back");
  EXPECT_EQ(back["room"], "room_menu");
  EXPECT_EQ(run.last["room"], "room_lvl_30");
  EXPECT_EQ(run.last["state"]["virus_up_2"], 0);
}

}  // namespace
}  // namespace virus
