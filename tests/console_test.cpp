// The command console: every code against its effect, the help text, the prompt's answers that
// are no code, and the button's guard.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "support/test_world.h"

namespace virus {
namespace {

using test::TestGame;

// Plays the menu's console in a simulated game: an answer is queued in the backend, the console is
// held for a frame, and the event log and game state show the effect. The kCases table lists what
// a code may change, and the main test compares snapshots of the named state fields from before
// and after the press, so an unlisted change fails too. The console ignores presses in its first
// nine frames, so a test runs ten frames before pressing unless it checks that guard. Each held
// frame takes one queued answer, and an empty queue cancels the prompt.
double var(const Entity& e, const std::string& name) {
  VarList v;
  e.vars(v);
  for (const auto& [n, value] : v.items)
    if (n == name) return value;
  ADD_FAILURE() << "no variable " << name;
  return -1;
}

// Copies the fields of the game-state table by name. Comparing two such copies catches a change in
// a field no row mentions, and a field added to the table is covered without touching this test.
std::map<std::string, double> fields_of(const GameState& s) {
  std::map<std::string, double> out;
  for (const FieldInfo& f : game_state_fields()) out[f.name] = field(s, f);
  return out;
}

// Leaves out the console's own prompt, which is logged as a dialog event too, but of the kind
// "integer".
std::vector<std::string> messages(TestGame& g) {
  std::vector<std::string> out;
  for (const auto& e : g.session.events().events())
    if (e.type == "dialog" && e.dialog == "message") out.push_back(e.text);
  return out;
}

// rfind with start position 0 can match only at the beginning, so this is a prefix test; other
// services, such as the ads, are left out.
std::vector<std::string> service_calls(TestGame& g) {
  std::vector<std::string> out;
  for (const auto& e : g.session.events().events())
    if (e.type == "service" && e.name.rfind("leaderboard.", 0) == 0) out.push_back(e.name);
  return out;
}

DialogAnswer number(double v) {
  return {DialogAnswer::Kind::number, v};
}
const DialogAnswer kCancel{DialogAnswer::Kind::cancel};

// Compared as one exact string, so the spelling and the \r\n line ends must match what the console
// shows.
const std::string kHelp =
    "\r\n100-133 = Virus name\r\n66601 = Reset kills\r\n66602 = Reset honor\r\n"
    "66603 = Reset achivements\r\n500 = Natural virus colour\r\n501-505 = Fake virus colours\r\n"
    "600 = Zombies can speak\r\n601 = Zombies can not speak\r\n700 = Standard background\r\n"
    "701 = No background\r\n702 = Red background\r\n703 = Green background\r\n"
    "800 = Standart corpses\r\n801 = No corpses\r\n802 = Red corpses\r\n803 = Green corpses\r\n"
    "900 = Do not show fps\r\n901 = Show fps\r\n1000 = Do not show effects\r\n"
    "1001 = Show effects\r\n10001 = Log out Google Play\r\n11000 = Standart show HP\r\n"
    "11001 = Always show HP\r\n";

// One row of the code table, played in a game of its own. Members with initialisers may be left
// off: a row that ends after changes expects no message, no leaderboard call and the menu still
// open.
struct Case {
  const char* what;
  std::optional<DialogAnswer> answer;  // nothing queued: the prompt is cancelled
  // Names must be in the field table, because field_ptr returns null for an unknown one and the
  // result is dereferenced. A start value unlike the expected one makes the effect visible: speak
  // is put at 1 before code 600 sets it to 0.
  std::map<std::string, double> setup;
  std::map<std::string, double> changes;  // every other field must stay as it was
  std::vector<std::string> messages = {};
  Room room = room_menu;
  bool available = false;
  // Leaderboard calls expected after the press, in the order they are logged.
  std::vector<std::string> calls = {};
};

// clang-format off
const std::vector<Case> kCases = {
    {"help", number(911), {}, {}, {kHelp}},
    {"100 is in the help's range but names nothing", number(100), {{"name", 7}}, {}},
    {"first name", number(101), {{"name", 7}}, {{"name", 1}}},
    {"last drawn name", number(133), {{"name", 7}}, {{"name", 33}}},
    {"coloured type name", number(134), {{"name", 7}}, {{"name", 34}}},
    {"last type name", number(138), {{"name", 7}}, {{"name", 38}}},
    {"past the names", number(139), {{"name", 7}}, {}},
    {"kills", number(66601), {{"kill", 1234}}, {{"kill", 0}}},
    {"honor", number(66602), {{"honor", 777}}, {{"honor", 0}}},
    {"honor already 0", number(66602), {{"honor", 0}}, {}},
    {"achievements", number(66603),
     {{"achivement", 3}, {"achivement_1", 1}, {"achivement_17", 1}, {"achivement_40", 1}, {"free", 5}},
     {{"achivement", 0}, {"achivement_1", 0}, {"achivement_17", 0}, {"achivement_40", 0}}},
    {"own colour", number(500), {{"fake_colour", 4}}, {{"fake_colour", 0}}},
    {"fake red", number(501), {}, {{"fake_colour", 1}}},
    {"fake blue", number(502), {}, {{"fake_colour", 2}}},
    {"fake purple", number(503), {}, {{"fake_colour", 3}}},
    {"fake green", number(504), {}, {{"fake_colour", 4}}},
    {"fake black", number(505), {}, {{"fake_colour", 5}}},
    {"past the colours", number(506), {}, {}},
    {"speech on", number(600), {{"speak", 1}}, {{"speak", 0}}},
    {"speech off", number(601), {}, {{"speak", 1}}},
    {"standard background", number(700), {{"back", 2}}, {{"back", 0}}},
    {"no background", number(701), {}, {{"back", 1}}},
    {"red background", number(702), {}, {{"back", 2}}},
    {"green background", number(703), {}, {{"back", 3}}},
    {"standard corpses", number(800), {{"show_kill", 3}}, {{"show_kill", 0}}},
    {"no corpses", number(801), {}, {{"show_kill", 1}}},
    {"red corpses", number(802), {}, {{"show_kill", 2}}},
    {"green corpses", number(803), {}, {{"show_kill", 3}}},
    {"fps hidden", number(900), {{"show_fps", 1}}, {{"show_fps", 0}}},
    {"fps shown", number(901), {}, {{"show_fps", 1}}},
    {"effects off", number(1000), {}, {{"effects", 0}}},
    {"effects on", number(1001), {{"effects", 0}}, {{"effects", 1}}},
    {"standard health bars", number(11000), {{"show_hp", 1}}, {{"show_hp", 0}}},
    {"health bars always", number(11001), {}, {{"show_hp", 1}}},
    {"bank", number(35353), {}, {}, {"Barings bank account"}},
    {"tax police", number(517), {}, {}, {"ГНК выехало, ждите"}},
    {"secret screen", number(41357913579), {}, {}, {}, room_secret},
    {"damage", number(73915401), {{"free", 0}}, {{"acid", 7}}},
    {"infections", number(73915402), {{"free", 0}}, {{"infections", 7}}},
    {"spread", number(73915403), {{"spread", 250}}, {{"spread", 251}}},
    {"reduction", number(73915404), {}, {{"resist", 2}}},
    {"complexity", number(73915405), {}, {{"difficulty", 2}}},
    {"log out while available", number(10001), {}, {}, {}, room_menu, true,
     {"leaderboard.is_available", "leaderboard.logout"}},
    {"log out while unavailable", number(10001), {}, {}, {}, room_menu, false,
     {"leaderboard.is_available"}},
    {"zero", number(0), {{"name", 7}}, {}},
    {"cancelled", kCancel, {{"name", 7}}, {}},
    {"nothing answered", std::nullopt, {{"name", 7}}, {}},
    {"not a whole number", number(133.5), {{"name", 7}}, {}},
};
// clang-format on

TEST(ConsoleTest, EveryCodeDoesWhatItSaysAndNothingElse) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TestGame g;
    g.backend.set_service_available(c.available);
    for (const auto& [name, value] : c.setup) *field_ptr(g.s(), name) = value;
    g.frames(10);  // the console's guard opens
    Entity* console = g.nth("o_code");
    ASSERT_NE(console, nullptr);
    // Taken after the waiting frames and just before the press, so what start-up and those frames
    // changed does not count as the code's effect.
    const auto before = fields_of(g.s());
    // Leaderboard calls logged before the press are skipped by this count when the lists are
    // compared below.
    const auto calls_before = service_calls(g).size();
    if (c.answer) g.backend.queue_answer(*c.answer);
    g.hold_on(*console);
    // Exactly one frame, since a held press asks again in each further frame and the counts of one
    // prompt and one sound would no longer hold.
    g.frames(1);
    g.release();

    // Only rows that stay in the menu are checked here; the secret-screen row has left the
    // console's room.
    if (c.room == room_menu) {
      EXPECT_EQ(var(*g.nth("o_code"), "code"), 0);
      EXPECT_EQ(var(*g.nth("o_code"), "ch"), 1);  // stays open
    }
    // The prompt itself is one dialog event and each message box adds one: 2 for the help row, 1
    // for a cancelled prompt.
    EXPECT_EQ(g.events("dialog"), 1u + c.messages.size());
    EXPECT_EQ(g.events("sound", "sound_ok"), 1u);
    EXPECT_EQ(messages(g), c.messages);
    const auto after = fields_of(g.s());
    for (const auto& [name, value] : before) {
      const auto changed = c.changes.find(name);
      // A field without an entry in changes must equal its value from before the press. For code
      // 73915403 spread must go from 250 to 251 while the rest stay put.
      EXPECT_EQ(after.at(name), changed == c.changes.end() ? value : changed->second) << name;
    }
    EXPECT_EQ(g.game().room(), c.room);
    const auto calls = service_calls(g);
    EXPECT_EQ(
        std::vector<std::string>(calls.begin() + static_cast<long>(calls_before), calls.end()),
        c.calls);
  }
}

TEST(ConsoleTest, PromptIsAskedWithItsTextAndDefault) {
  TestGame g;
  g.frames(10);
  g.backend.queue_answer(number(901));
  g.hold_on(*g.nth("o_code"));
  g.frames(1);
  // The loop keeps the last dialog event. Code 901 opens no message box, so that event is the
  // prompt.
  const Event* prompt = nullptr;
  for (const auto& e : g.session.events().events())
    if (e.type == "dialog") prompt = &e;
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->dialog, "integer");
  EXPECT_EQ(prompt->text, "Enter command [911=Help]");
  // The log holds the answer that was given, as text without decimals.
  EXPECT_EQ(prompt->answer, "901");
}

TEST(ConsoleTest, GuardOpensAfterTenFramesAndAHeldPressAsksEveryFrame) {
  TestGame g;
  g.hold_on(*g.nth("o_code"));
  g.frames(9);
  EXPECT_EQ(g.events("dialog"), 0u);
  EXPECT_EQ(g.events("sound", "sound_ok"), 0u);
  g.backend.queue_answer(number(901));
  g.backend.queue_answer(number(702));
  // Frame 10 takes 901 and sets show_fps, frame 11 takes 702 and sets back to 2, and frame 12
  // finds the queue empty.
  g.frames(3);  // the 10th frame and two more: three prompts, the last one cancelled
  EXPECT_EQ(g.events("dialog", ""), 3u);
  EXPECT_EQ(g.events("sound", "sound_ok"), 3u);
  EXPECT_EQ(g.s().show_fps, 1);
  EXPECT_EQ(g.s().back, 2);
}

TEST(ConsoleTest, SecretScreenShowsItsPictureAndQuitLeadsBack) {
  TestGame g;
  g.frames(10);
  // This code does not fit in 32 bits; a double holds it exactly.
  g.backend.queue_answer(number(41357913579));
  g.hold_on(*g.nth("o_code"));
  g.frames(1);
  g.release();
  ASSERT_EQ(g.game().room(), room_secret);
  EXPECT_EQ(g.count("o_secret"), 1);
  g.frames(10);
  g.hold_on(*g.nth("o_quit"));
  g.frames(1);
  g.release();
  EXPECT_EQ(g.game().room(), room_menu);
}

TEST(ConsoleTest, SettingsButEffectsOutlastARestart) {
  TestGame first;
  first.frames(10);
  // Sets effects to 0, back to 2 and show_hp to 1, with one held frame and a release for each
  // code.
  for (double code : {1000.0, 702.0, 11001.0}) {
    first.backend.queue_answer(number(code));
    first.hold_on(*first.nth("o_code"));
    first.frames(1);
    first.release();
  }
  first.frames(150);  // the periodic save
  // Built without being started, so that the first game's save.ini is in its data directory before
  // start() runs.
  TestGame second(1, false);
  std::filesystem::copy(first.data_dir() / "save.ini", second.data_dir() / "save.ini");
  second.start();
  EXPECT_EQ(second.s().back, 2);
  EXPECT_EQ(second.s().show_hp, 1);
  // Code 1000 had set this to 0 in the first game; the new one begins at 1 again, unlike the two
  // settings above.
  EXPECT_EQ(second.s().effects, 1);
}

}  // namespace
}  // namespace virus
