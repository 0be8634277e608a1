// The click guard of every control, Play, Quit, the sound switch, help and achievements buttons,
// and the screen flow between menu, country screen, outbreak and results.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/game.h"
#include "support/test_world.h"

namespace virus {
namespace {

using test::TestGame;

double var(const Entity& e, std::string_view name) {
  VarList v;
  e.vars(v);
  for (const auto& [n, value] : v.items)
    if (n == name) return value;
  ADD_FAILURE() << "no var " << name;
  return -1;
}

// Reads a control's guard after the press phase of every frame, so that a guard left open by
// an accepted press shows even when the press moves the screen on.
struct GuardProbe : GameEntity {
  static inline std::vector<double>* seen = nullptr;
  static inline std::string target;
  void on_step() override {
    if (Entity* e = world().nth(KindRegistry::instance().find(target), 0))
      seen->push_back(var(*e, "ch"));
  }
};

// Puts a screen's layout to just the given kind in the middle, and opens it.
void open_with(TestGame& g, Room room, std::vector<Placement> layout) {
  g.world().set_layout(room, std::move(layout));
  g.enter(room);
}

TEST(GuardTest, EveryControlOpensAndClosesAfterItsOwnDelays) {
  struct Row {
    const char* kind;
    Room room;
    std::function<void(TestGame&)> setup;
    std::vector<int> accepted;  // frames (from the control's creation) with an accepted press
  };
  auto yes_always = [](TestGame& g) {
    for (int i = 0; i < 50; ++i) g.backend.queue_answer({DialogAnswer::Kind::yes});
  };
  auto free_points = [](TestGame& g) { g.s().free = 10; };
  auto empty_country = [](TestGame& g) { g.s().county_pop[3] = 0; };
  auto nothing = [](TestGame&) {};
  std::vector<int> every_frame_from_10;
  for (int f = 10; f <= 40; ++f) every_frame_from_10.push_back(f);
  const Row rows[] = {
      // Stays open: accepted in every frame of a held press.
      {"o_play", room_county, empty_country, every_frame_from_10},
      {"o_quit", room_menu, nothing, every_frame_from_10},  // ends the game, stays on the menu
      // Stays open, but the press moves the screen on.
      {"o_play", room_menu, nothing, {10}},
      {"o_help", room_menu, nothing, {10}},
      {"o_ach", room_menu, nothing, {10}},
      // Closed again after an accepted press.
      {"o_sound", room_menu, nothing, {10, 25, 40}},
      {"o_re", room_menu, yes_always, {10, 20, 30, 40}},
      {"o_re_name", room_menu, nothing, {10, 20, 30, 40}},
      {"o_re_state", room_county, yes_always, {10, 20, 30, 40}},
      {"o_p_1", room_menu, free_points, {10, 20, 30, 40}},
      {"o_p_5", room_menu, free_points, {10, 20, 30, 40}},
  };
  KindRegistry::instance().add("t_guard_probe", [] { return std::make_unique<GuardProbe>(); });
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.kind << " on " << kRoomNames[row.room]);
    TestGame g;
    row.setup(g);
    std::vector<double> seen;
    GuardProbe::seen = &seen;
    GuardProbe::target = row.kind;
    open_with(g, row.room, {{row.kind, 300, 400}, {"t_guard_probe", -50, -50}});
    Entity* control = g.nth(row.kind);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(var(*control, "ch"), 0);
    g.hold_on(*control);
    std::vector<int> accepted;
    for (int f = 1; f <= 40; ++f) {
      const auto sounds = g.events("sound", "sound_ok");
      const auto rooms = g.events("room");
      g.frames(1);
      const bool moved = g.events("room") > rooms;
      if (g.events("sound", "sound_ok") > sounds || moved) accepted.push_back(f);
      if (moved) break;
    }
    EXPECT_EQ(accepted, row.accepted);
    // Shut until the opening frame, then open (or shut again) as the table says.
    ASSERT_GE(seen.size(), 10u);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(seen[i], 0) << "frame " << i + 1;
    const bool closes = row.accepted.size() > 1 && row.accepted[1] - row.accepted[0] > 1;
    EXPECT_EQ(seen[9], closes ? 0 : 1) << "after the first accepted press";
  }
}

TEST(PlayTest, MenuToCountyToOutbreakSetsFirstInfections) {
  TestGame g;
  g.s().infections = 4;
  g.hold_on(*g.nth("o_play"));  // the menu opened before the first frame
  g.frames(10);
  EXPECT_EQ(g.world().room(), room_county);
  EXPECT_EQ(g.s().toxic, 4);
  // Still held: the country screen's Play takes it once its own guard opens.
  g.hold_on(*g.nth("o_play"));
  g.frames(9);
  EXPECT_EQ(g.world().room(), room_county);
  g.frames(1);
  EXPECT_EQ(g.world().room(), room_game);
}

TEST(PlayTest, EmptyCountryHidesPlayAndKeepsTheScreen) {
  TestGame g;
  g.s().county = 1;
  g.s().lvl = 30;
  g.s().county_pop[1] = 0;
  g.enter(room_county);
  Entity* play = g.nth("o_play");
  g.frames(1);
  EXPECT_EQ(play->alpha, 0);
  g.s().toxic = 1;
  g.s().infections = 9;
  g.hold_on(*play);
  g.frames(15);
  EXPECT_EQ(g.world().room(), room_county);
  EXPECT_EQ(g.s().toxic, 9);
  EXPECT_EQ(g.events("sound", "sound_ok"), 7u);  // frames 10 to 16
  EXPECT_EQ(play->alpha, 0);
  // Refilled, it shows and leads on.
  g.release();
  g.s().county_pop[1] = 1;
  g.frames(1);
  EXPECT_EQ(play->alpha, 1);
  g.hold_on(*play);
  g.frames(1);
  EXPECT_EQ(g.world().room(), room_game);
}

TEST(PlayTest, PlayKeepsFullOpacityAwayFromTheCountryScreen) {
  TestGame g;
  g.s().county_pop[3] = 0;
  g.frames(2);
  EXPECT_EQ(g.nth("o_play")->alpha, 1);
}

TEST(PlayTest, UpgradeScreensReturnToMenuAndTheTypeScreenPaysOnce) {
  struct Case {
    Room room;
    double type;
    const char* raised;  // the stat that gains 15, or nullptr
  };
  const Case cases[] = {
      {room_lvl_15, 3, nullptr},   {room_lvl_30, 1, nullptr},       {room_lvl_60, 5, nullptr},
      {room_lvl_180, 1, "acid"},   {room_lvl_180, 2, "infections"}, {room_lvl_180, 3, "spread"},
      {room_lvl_180, 4, "resist"}, {room_lvl_180, 5, "difficulty"}, {room_lvl_180, 0, nullptr},
      {room_lvl_180, 7, nullptr},
  };
  const char* stats[] = {"acid", "infections", "spread", "resist", "difficulty"};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << kRoomNames[k.room] << " type " << k.type);
    TestGame g;
    open_with(g, k.room, {{"o_play", 300, 670}});
    g.s().type = k.type;
    const GameState before = g.s();
    g.hold_on(*g.nth("o_play"));
    g.frames(10);
    EXPECT_EQ(g.world().room(), room_menu);
    for (const char* stat : stats) {
      const double was = *field_ptr(const_cast<GameState&>(before), stat);
      const bool raised = k.raised && std::string_view(stat) == k.raised;
      EXPECT_EQ(*field_ptr(g.s(), stat), was + (raised ? 15 : 0)) << stat;
    }
    EXPECT_EQ(g.s().type, k.type);
  }
}

TEST(QuitTest, QuitLeadsToMenuFromEveryScreenAndEndsTheGameOnlyThere) {
  for (Room r : {room_county, room_win, room_lost, room_help, room_ach, room_secret, room_lvl_30}) {
    SCOPED_TRACE(kRoomNames[r]);
    TestGame g;
    open_with(g, r, {{"o_quit", 35, 768}});
    g.hold_on(*g.nth("o_quit"));
    g.frames(10);
    EXPECT_EQ(g.world().room(), room_menu);
    EXPECT_FALSE(g.world().ended());
  }
  TestGame g;
  g.hold_on(*g.nth("o_quit"));
  g.frames(9);
  EXPECT_FALSE(g.world().ended());
  g.frames(1);
  EXPECT_TRUE(g.world().ended());
  EXPECT_EQ(g.events("end"), 1u);
}

TEST(QuitTest, ScreensThePlayerLeavesHaveTheirQuit) {
  for (Room r : {room_menu, room_county, room_win, room_lost, room_help}) {
    TestGame g;
    g.enter(r);
    EXPECT_EQ(g.count("o_quit"), 1) << kRoomNames[r];
  }
}

TEST(SoundTest, HeldSwitchFlipsOnceThenEveryFifteenFrames) {
  TestGame g;
  g.frames(1);
  Entity* sw = g.nth("o_sound");
  EXPECT_EQ(sw->alpha, 1);
  g.hold_on(*sw);
  g.frames(9);  // opens in frame 10 from its creation
  EXPECT_EQ(g.s().sound, 0);
  EXPECT_EQ(g.backend.volume(), 0);
  EXPECT_EQ(sw->alpha, 0.25);
  // Switching off silences its own sound.
  EXPECT_EQ(g.events("sound", "sound_ok"), 1u);
  EXPECT_EQ(g.events("sound", "stop_all"), 1u);
  g.frames(14);
  EXPECT_EQ(g.s().sound, 0);
  g.frames(1);
  EXPECT_EQ(g.s().sound, 1);
  EXPECT_DOUBLE_EQ(g.backend.volume(), 0.1);
  EXPECT_EQ(g.events("sound", "sound_ok"), 2u);
  EXPECT_EQ(g.events("sound", "stop_all"), 1u);
  g.release();
  g.frames(40);
  EXPECT_EQ(g.s().sound, 1);
}

TEST(NavigationTest, HelpAndAchievementsButtons) {
  TestGame g;
  g.frames(1);
  g.hold_on(*g.nth("o_help"));
  g.frames(9);
  EXPECT_EQ(g.world().room(), room_help);
  EXPECT_EQ(g.events("sound", "sound_ok"), 0u);  // help opens silently
  g.release();
  g.enter(room_menu);
  g.hold_on(*g.nth("o_ach"));
  g.frames(10);
  EXPECT_EQ(g.world().room(), room_ach);
  EXPECT_EQ(g.events("sound", "sound_ok"), 1u);
}

TEST(ResultsTest, BannerFollowsTheOutcomeAndTheLanguage) {
  struct Case {
    Room room;
    double lang;
    const char* image;
  };
  const Case cases[] = {{room_win, 1, "s_win_en"},
                        {room_win, 2, "s_win_ru"},
                        {room_lost, 1, "s_lost_en"},
                        {room_lost, 2, "s_lost_ru"},
                        {room_lost, 5, "s_lost_en"}};
  for (const Case& k : cases) {
    TestGame g;
    g.s().lang = k.lang;
    g.enter(k.room);
    g.frames(1);
    ASSERT_EQ(g.count("o_result"), 1);
    EXPECT_EQ(g.nth("o_result")->image_name(), k.image) << kRoomNames[k.room] << " " << k.lang;
  }
  // Switching language while it shows.
  TestGame g;
  g.enter(room_win);
  g.frames(1);
  g.s().lang = 2;
  g.frames(1);
  EXPECT_EQ(g.nth("o_result")->image_name(), "s_win_ru");
  g.s().lang = 3;
  g.frames(1);
  EXPECT_EQ(g.nth("o_result")->image_name(), "s_win_ru");
}

// --- The whole road from a first start, run by the program from a scenario file. ---

struct FlowRun {
  int status = -1;
  std::string err;
  nlohmann::json last;
  std::map<std::string, nlohmann::json> dumps;  // by file stem
};

FlowRun run_flow(const std::string& name) {
  test::TempDir dir;
  std::ifstream in(std::string(VIRUS_TEST_SCENARIO_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string scenario = text.str();
  for (size_t at; (at = scenario.find("DUMPDIR")) != std::string::npos;)
    scenario.replace(at, 7, dir.path().string());
  const auto file = dir.path() / "s.scn";
  std::ofstream(file, std::ios::binary) << scenario;
  const auto r = test::run_program("--headless --data-dir " + dir.path().string() + " --scenario " +
                                   file.string() + " --dump -");
  FlowRun run;
  run.status = r.status;
  run.err = r.err;
  if (r.status != 0) return run;
  run.last = nlohmann::json::parse(r.out);
  for (const auto& f : std::filesystem::directory_iterator(dir.path())) {
    if (f.path().extension() != ".json") continue;
    std::ifstream d(f.path(), std::ios::binary);
    run.dumps[f.path().stem().string()] = nlohmann::json::parse(d);
  }
  return run;
}

bool drew(const nlohmann::json& dump, const std::string& text, const std::vector<int>& rgb = {}) {
  for (const auto& t : dump["texts"])
    if (t["text"] == text && (rgb.empty() || t["colour"] == rgb)) return true;
  return false;
}

TEST(FlowTest, FirstStartThroughAnOutbreakAndBackToTheEnd) {
  const FlowRun run = run_flow("flow_first_start.scn");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.dumps.size(), 7u);

  // Play on the menu: the country screen, with the Infections stat as first infections.
  const auto& county = run.dumps.at("1_county");
  EXPECT_EQ(county["room"], "room_county");
  EXPECT_EQ(county["state"]["toxic"], 6);
  EXPECT_EQ(county["entities"]["o_state_1"], 1);
  EXPECT_EQ(county["entities"]["o_state_15"], 1);
  EXPECT_TRUE(drew(county, "45%"));  // level 10, red, Morocco

  // Play on the country screen: France was locked, so the outbreak is in Morocco.
  const auto& game = run.dumps.at("2_game");
  EXPECT_EQ(game["room"], "room_game");
  EXPECT_EQ(game["state"]["county"], 3);
  EXPECT_EQ(game["entities"]["o_human"], 154);

  // The six first infections were placed and have done their work.
  const auto& outbreak = run.dumps.at("3_outbreak");
  EXPECT_EQ(outbreak["room"], "room_game");
  EXPECT_EQ(outbreak["state"]["toxic"], 0);
  int infected = 0;
  for (const auto& e : outbreak["instances"])
    if (e["kind"] == "o_human" && e["vars"]["acid"].get<double>() > 0) ++infected;
  EXPECT_GE(infected, 6);

  // Won: the crowd is gone, Morocco pays 1 honor, the level and the awards give points.
  const auto& win = run.dumps.at("4_win");
  const auto& ws = win["state"];
  EXPECT_EQ(win["room"], "room_win");
  EXPECT_EQ(win["entities"]["o_result"], 1);
  EXPECT_EQ(ws["kill"], 154);
  EXPECT_EQ(ws["county_3_pop"], 846);
  EXPECT_EQ(ws["honor"], 1);
  EXPECT_EQ(ws["achivement_3"], 1);
  EXPECT_EQ(ws["lvl"], 12);  // one pickup taken, one level for the win
  EXPECT_EQ(ws["free"], ws["achivement"].get<double>() + 2);

  // Quit on the result: the menu, where the reset entity cleared the clock and vaccine.
  const auto& menu = run.dumps.at("5_menu");
  EXPECT_EQ(menu["room"], "room_menu");
  EXPECT_EQ(menu["state"]["time"], 0);
  EXPECT_EQ(menu["state"]["antidote"], 0);
  EXPECT_TRUE(drew(menu, "[12]", {0, 0, 0}));
  EXPECT_TRUE(drew(menu, " +" + ws["achivement"].dump(), {0, 0, 255}));

  // One free point on Damage.
  const auto& damage = run.dumps.at("6_damage");
  EXPECT_EQ(damage["state"]["acid"], 7);
  EXPECT_EQ(damage["state"]["free"], ws["free"].get<double>() - 1);
  EXPECT_TRUE(drew(damage, "7", {0, 0, 0}));
  EXPECT_TRUE(drew(damage, damage["state"]["free"].dump(), {0, 128, 0}));

  // At level 50 France opens and is picked.
  const auto& france = run.dumps.at("7_france");
  EXPECT_EQ(france["room"], "room_county");
  EXPECT_EQ(france["state"]["county"], 8);
  EXPECT_TRUE(drew(france, "[0.90]"));
  EXPECT_TRUE(drew(france, "[1.40]"));
  EXPECT_TRUE(drew(france, "1000 / 1000"));

  // Quit on the country screen, then Quit on the menu ends the game.
  const auto& last = run.last;
  EXPECT_EQ(last["room"], "room_menu");
  std::vector<std::string> rooms;
  int ends = 0;
  for (const auto& e : last["events"]) {
    if (e["type"] == "room") rooms.push_back(e["name"]);
    ends += e["type"] == "end";
  }
  EXPECT_EQ(rooms, (std::vector<std::string>{"room_menu", "room_county", "room_game", "room_win",
                                             "room_menu", "room_county", "room_menu"}));
  EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace virus
