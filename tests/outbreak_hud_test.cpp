// The outbreak screen's read-outs, bars and health bars, as the headless backend records them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "outbreak/corpse.h"
#include "outbreak/hud.h"
#include "outbreak/human.h"
#include "outbreak/record.h"
#include "screens/menu.h"
#include "support/test_world.h"

namespace virus {
namespace {

// Reads back what the headless backend recorded for the last frame and compares it with the game
// state set just before. The pattern is the same throughout: place humans and corpses, set fields,
// run a frame, then look up texts by position, bars by height and width, or images by name. The
// screen starts empty, and a crowd larger than ten keeps health bars out of the way. Further tests
// cover the glow on infected humans, the notice of a stalled outbreak and the cue for the
// vaccine's jump.
class HudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.frames(1);
    g.world().set_layout(room_game, {});
    g.enter(room_game);
    g.s().lvl = 200;  // corpses drop nothing
    g.s().speak = 1;
  }
  Human* human(double x = 300, double y = 400) { return g.world().create<Human>(x, y); }
  // Lays humans out in rows of 14, 40 apart, with 60 between rows: number 15 stands at x = 20 + 1
  // * 40 = 60, y = 90 + 60 = 150.
  void crowd(int n) {
    for (int i = 0; i < n; ++i) human(20 + (i % 14) * 40, 90 + (i / 14) * 60);
  }
  void corpses(int n) {
    for (int i = 0; i < n; ++i) g.world().create<Corpse>(5, 5);
  }
  // The text drawn at a point of the top row in the last frame.
  std::optional<DrawnText> text_at(double x) {
    // Compares x exactly, which holds because the tests pass the constant the text is drawn at.
    // The result is a copy, so it stays usable after another frame.
    for (const auto& t : g.backend.texts())
      if (t.x == x) return t;
    return std::nullopt;
  }
  std::vector<Bar> health_bars() {
    std::vector<Bar> out;
    // Health bars are told from the two long bars by their width alone.
    for (const auto& b : g.backend.bars())
      if (b.w == hud::kHealthW) out.push_back(b);
    return out;
  }
  // Finds a bar that spans the screen at the given height, or null. The pointer leads into the
  // backend's own list, so it must be used before the next frame is run.
  const Bar* bar_at(double y) {
    for (const auto& b : g.backend.bars())
      if (b.y == y && b.w == kScreenWidth) return &b;
    return nullptr;
  }
  test::TestGame g;
};

TEST_F(HudTest, TopRowTexts) {
  crowd(20);
  GameState& s = g.s();
  s.toxic = 6;
  s.time_2 = 1, s.time = 5;
  // A dead share of 100 % stands for 154 corpses, so 77 read as 50%.
  corpses(77);
  g.frames(1);
  ASSERT_EQ(g.backend.texts().size(), 4u);
  const auto toxic = text_at(hud::kToxicX);
  ASSERT_TRUE(toxic);
  EXPECT_EQ(toxic->text, "6");
  EXPECT_EQ(toxic->font, Font::f_1);
  EXPECT_EQ(toxic->colour, colours::black);
  EXPECT_EQ(toxic->y, hud::kRowY);
  EXPECT_EQ(text_at(hud::kDeadX)->text, "50%");
  // The seconds are not padded: 5 seconds show as 1.5 and 50 seconds as 1.50.
  EXPECT_EQ(text_at(hud::kClockX)->text, "1.5");
  EXPECT_EQ(text_at(hud::kClockX)->font, Font::f_1);
  EXPECT_EQ(text_at(hud::kClockX)->y, hud::kRowY);
  s.time = 50;
  g.frames(1);
  EXPECT_EQ(text_at(hud::kClockX)->text, "1.50");
  s.time_2 = 0, s.time = 0;
  g.frames(1);
  EXPECT_EQ(text_at(hud::kClockX)->text, "0.0");
  EXPECT_EQ(clock_text(12, 9), "12.9");
}

TEST_F(HudTest, VaccineTextAndBar) {
  crowd(20);
  struct Case {
    double antidote;
    const char* text;
    Colour colour;
    double fill;  // share of the bar
  };
  // The text is rounded, but its colour goes by the exact value: 89.6 already reads 90% and is
  // still black, and red begins at 90. The text may pass 100% or fall below 0%, while the filled
  // part of the bar stays between 0 and 1.
  const Case cases[] = {
      {0, "0%", colours::black, 0},         {89.6, "90%", colours::black, 0.896},
      {90, "90%", colours::red, 0.9},       {99.5, "100%", colours::red, 0.995},
      {104.2, "104%", colours::red, 1},     {-3.2, "-3%", colours::black, 0},
      {45.4, "45%", colours::black, 0.454},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g.s().antidote = c.antidote;
    g.frames(1);
    const auto t = text_at(hud::kVaccineX);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text, c.text);
    EXPECT_EQ(t->colour, c.colour);
    const Bar* bar = bar_at(hud::kVaccineBarY);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->amount, c.antidote);  // unrounded
    EXPECT_NEAR(bar_fill_share(*bar), c.fill, 1e-12);
    EXPECT_EQ(bar->x, 0);
    EXPECT_EQ(bar->back, colours::white);
    EXPECT_EQ(bar->colour_0, colours::black);
    EXPECT_EQ(bar->colour_100, colours::blue);
  }
}

TEST_F(HudTest, DeadShareAndBar) {
  crowd(20);
  struct Case {
    int corpses;  // added
    const char* text;
    double amount;
  };
  // Corpses pile up from row to row: 0, 1, 77, 154 and 174 in all. The last gives 174 / 1.54 =
  // 112.99, shown as 113 without a cap.
  const Case cases[] = {
      {0, "0%", 0}, {1, "1%", 1}, {76, "50%", 50}, {77, "100%", 100}, {20, "113%", 113}};
  for (const Case& c : cases) {
    corpses(c.corpses);
    g.frames(1);
    EXPECT_EQ(text_at(hud::kDeadX)->text, c.text);
    const Bar* bar = bar_at(hud::kDeadBarY);
    ASSERT_TRUE(bar);
    // Unlike the vaccine's bar, this one gets the rounded share, the same number as the text.
    EXPECT_EQ(bar->amount, c.amount);
    EXPECT_EQ(bar->y + bar->h, kScreenHeight);
    EXPECT_EQ(bar->colour_0, colours::black);
    EXPECT_EQ(bar->colour_100, colours::red);
  }
  EXPECT_EQ(dead_share(154), 100);
  EXPECT_EQ(dead_share(3), 2);  // 1.95 rounds up
}

TEST_F(HudTest, NoDeadShareWhenCorpsesRemoveThemselves) {
  crowd(20);
  // The share is taken from corpses lying on the screen, not from the kills, so corpses that
  // remove themselves leave it at 0.
  g.s().show_kill = 1;
  corpses(100);
  g.frames(1);
  EXPECT_EQ(text_at(hud::kDeadX)->text, "0%");
  EXPECT_EQ(bar_at(hud::kDeadBarY)->amount, 0);
}

TEST_F(HudTest, FrameRateShownWhenAsked) {
  crowd(20);
  GameState& s = g.s();
  s.time_2 = 2, s.time = 7;
  s.show_fps = 1;
  g.frames(1);
  ASSERT_EQ(g.backend.texts().size(), 5u);
  // The clock keeps its x but gives up half its place: it moves up in the smaller font, and the
  // frame rate goes below it.
  const auto clock = text_at(hud::kClockX);
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->text, "2.7");
  EXPECT_EQ(clock->font, Font::f_2);
  EXPECT_LT(clock->y, hud::kRowY);
  // The frame rate is the last text drawn, which is how it is found here and below.
  const DrawnText& fps = g.backend.texts().back();
  EXPECT_EQ(fps.text, "fps 30");
  EXPECT_EQ(fps.font, Font::f_2);
  EXPECT_EQ(fps.colour, colours::green);
  EXPECT_GT(fps.y, clock->y);
  // The measured rate is shown rounded to a whole number, 58.7 as 59.
  g.world().set_measured_frame_rate(58.7);
  g.frames(1);
  EXPECT_EQ(g.backend.texts().back().text, "fps 59");
  // Any other value: no clock and no frame rate.
  s.show_fps = 2;
  g.frames(1);
  EXPECT_EQ(g.backend.texts().size(), 3u);
  for (const auto& t : g.backend.texts()) EXPECT_NE(t.x, hud::kClockX);
}

TEST_F(HudTest, HealthBarsStandardShowAllWhenTenOrFewerRemain) {
  // Eleven is one more than the limit, so destroying a single human below is enough to bring up
  // all the bars.
  crowd(11);
  g.frames(1);
  EXPECT_TRUE(health_bars().empty());
  g.nth("o_human", 3)->destroy();
  g.frames(1);
  const auto bars = health_bars();
  ASSERT_EQ(bars.size(), 10u);
  for (const Bar& b : bars) {
    EXPECT_EQ(b.amount, 100);  // healthy ones too
    EXPECT_EQ(bar_fill_colour(b), colours::green);
  }
  // Centred just below the human.
  const Human* h = static_cast<const Human*>(g.nth("o_human", 0));
  EXPECT_EQ(bars[0].x + bars[0].w / 2, h->x);
  EXPECT_GT(bars[0].y, h->y + h->height() / 2);
  EXPECT_LT(bars[0].y, h->y + h->height() / 2 + 6);
}

TEST_F(HudTest, HealthBarsForHurtHumansOnly) {
  crowd(30);
  // At 1 the setting shows bars by need, whatever the size of the crowd: 30 humans would be too
  // many for the standard one.
  g.s().show_hp = 1;
  auto* hurt = static_cast<Human*>(g.nth("o_human", 0));
  auto* boosted = static_cast<Human*>(g.nth("o_human", 1));
  hurt->hp = hurt->hp_max / 4;
  // This human has more health than his maximum, so he is not hurt and must get no bar.
  boosted->hp_max = 60, boosted->hp = 75;  // the purple power
  g.frames(1);
  const auto bars = health_bars();
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_DOUBLE_EQ(bars[0].amount, 25);
  EXPECT_EQ(bars[0].colour_0, colours::red);
  EXPECT_EQ(bars[0].colour_100, colours::green);
  // At 3 even the hurt human loses his bar.
  g.s().show_hp = 3;
  g.frames(1);
  EXPECT_TRUE(health_bars().empty());
}

// The top row is read at a glance: drawn at the large size, in both languages and with the
// frame rate, and still within the strip above the vaccine bar. The menu's info line, whose
// longest rows span the screen, keeps its font's size.
TEST_F(HudTest, TopRowIsDrawnLargeAndOtherTextsAreNot) {
  crowd(20);
  GameState& s = g.s();
  s.time_2 = 3, s.time = 47;
  for (const double lang : {1.0, 2.0})
    for (const double show_fps : {0.0, 1.0}) {
      SCOPED_TRACE(testing::Message() << "lang " << lang << " show_fps " << show_fps);
      s.lang = lang, s.show_fps = show_fps;
      g.frames(1);
      int top_row = 0;
      for (const DrawnText& t : g.backend.texts()) {
        // The vaccine bar's upper edge marks off the top row; texts further down are not held to
        // its size.
        if (t.y >= hud::kVaccineBarY) continue;
        ++top_row;
        EXPECT_EQ(t.size, TextSize::large) << t.text;
        EXPECT_GT(font_pixel_size(t.font, t.size), font_pixel_size(t.font)) << t.text;
        // Adds the large font height to the text's top, so a text reaching into the bar fails.
        EXPECT_LE(t.y + font_pixel_size(t.font, t.size), hud::kVaccineBarY) << t.text;
      }
      // The count makes sure the loop checked the whole row: four read-outs, and a fifth when the
      // frame rate is on.
      EXPECT_EQ(top_row, show_fps == 1 ? 5 : 4);
    }

  g.enter(room_menu);
  for (const double lang : {1.0, 2.0}) {
    s.lang = lang;
    s.info = 7;
    g.frames(1);
    // Without this flag the size check would pass even if no info line had been drawn.
    bool seen = false;
    for (const DrawnText& t : g.backend.texts()) {
      if (t.y != menu::kInfoY) continue;
      seen = true;
      EXPECT_EQ(t.size, TextSize::normal) << t.text;
    }
    EXPECT_TRUE(seen) << lang;
  }
}

// The records hold one frame, so after a frame on another screen nothing of the read-outs may be
// left in them.
TEST_F(HudTest, DrawnOnlyOnTheOutbreakScreen) {
  g.enter(room_win);
  g.frames(1);
  EXPECT_TRUE(g.backend.texts().empty());
  EXPECT_TRUE(g.backend.bars().empty());
}

}  // namespace
}  // namespace virus

namespace virus {
namespace {

// The names of the images drawn in the last frame, in drawing order.
std::vector<std::string> images_drawn(test::TestGame& g) {
  // The backend records image numbers; the world's image table turns them into names. The order is
  // kept, because it tells what lies over what.
  std::vector<std::string> out;
  for (const auto& d : g.backend.images()) out.push_back(g.world().images().name(d.image));
  return out;
}
// Looks for the whole text, wherever it was drawn.
bool drew_text(test::TestGame& g, std::string_view text) {
  for (const auto& t : g.backend.texts())
    if (t.text == text) return true;
  return false;
}

TEST_F(HudTest, InfectedHumansGlowAndWearTheMarkOfTheDisplayColour) {
  struct Case {
    double c, fake;
    const char* suffix;
  };
  // The suffix follows the display colour: fake 3 beats c, fake 9 does not count and leaves c, and
  // c = 7 gives the images without a suffix.
  const Case cases[] = {{1, 0, "_1"}, {4, 0, "_4"}, {1, 3, "_3"}, {2, 9, "_2"}, {7, 0, ""}};
  Human* h = human();
  g.frames(1);
  const std::string healthy = h->image_name();
  // A healthy human alone gives a single image, so the two that appear later come from the
  // infection.
  EXPECT_EQ(images_drawn(g), std::vector<std::string>{healthy});
  // Any load above zero counts as infected; setting it directly spares the splash.
  h->acid = 6;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.suffix);
    g.s().c = k.c;
    g.s().fake_colour = k.fake;
    g.frames(1);
    const std::string s = k.suffix;
    // The glow lies under the human, the mark over it; the human keeps the image the rules chose.
    EXPECT_EQ(images_drawn(g),
              (std::vector<std::string>{"s_infected_ring" + s, healthy, "s_infected_mark" + s}));
    EXPECT_EQ(h->image_name(), healthy);
  }
}

TEST_F(HudTest, AStalledOutbreakSaysTheVaccineWillWin) {
  struct Case {
    const char* what;
    double toxic, c;
    bool infected, blob;
    bool stalled;
  };
  // The notice needs all four at once: no first infection left, nobody infected, no blob, and a
  // colour other than 4 and 5. After the first row, each row that expects no notice breaks just
  // one of these.
  const Case cases[] = {
      {"nothing left", 0, 1, false, false, true},
      {"a first infection left", 1, 1, false, false, false},
      {"someone infected", 0, 1, true, false, false},
      {"a blob on its way", 0, 1, false, true, false},
      {"green blobs still come", 0, 4, false, false, false},
      {"black still kills", 0, 5, false, false, false},
      {"purple only weakens", 0, 3, false, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each row gets a game of its own, so that no human or blob from the row before can change the
    // answer.
    test::TestGame t;
    t.frames(1);
    t.world().set_layout(room_game, {});
    t.enter(room_game);
    t.s().speak = 1;
    t.s().toxic = k.toxic;
    t.s().c = k.c;
    // One healthy human keeps the outbreak going; with nobody left there would be a win instead of
    // a stall.
    Human* h = t.world().create<Human>(300, 400);
    if (k.infected) h->acid = 6;
    if (k.blob) t.world().create("o_b_spread", 100, 100);
    t.frames(1);
    EXPECT_EQ(drew_text(t, "the vaccine will win."), k.stalled);
    t.s().lang = 2;
    t.frames(1);
    EXPECT_EQ(drew_text(t, "вакцина победит."), k.stalled);
  }
}

TEST_F(HudTest, TheMinuteJumpShowsOnTheVaccineBarForAMoment) {
  crowd(3);
  GameState& s = g.s();
  s.time_2 = 1;
  s.time = 59;
  s.antidote = 5;
  // Ticks come every 30 frames, so 40 are enough to meet the one that completes the minute, and
  // the loop stops on that very frame, while the cue is fresh.
  int frames = 0;
  while (s.time_2 == 1 && frames++ < 40) g.frames(1);
  ASSERT_EQ(s.time_2, 2);
  // Ending the second minute adds 20 to the 5 set above.
  EXPECT_EQ(s.antidote, 25);
  EXPECT_TRUE(drew_text(g, "+20%"));
  const auto flash = std::find_if(
      g.backend.images().begin(), g.backend.images().end(),
      [&](const DrawnImage& d) { return g.world().images().name(d.image) == "s_jump_flash"; });
  ASSERT_NE(flash, g.backend.images().end());
  // Over the share the jump added: 5 % to 25 % of the width.
  EXPECT_DOUBLE_EQ(flash->x, kScreenWidth * 0.15);
  // Once its full time has passed, the cue must be gone.
  g.frames(kJumpCueFrames);
  EXPECT_FALSE(drew_text(g, "+20%"));
}

TEST_F(HudTest, TheSpeedToggleShowsItsSpeedAndFrameRate) {
  // The labels belong to the toggle, so it has to be created first: the screen was opened with an
  // empty layout.
  g.world().create("o_timer", 480, 752);
  g.frames(1);
  EXPECT_TRUE(drew_text(g, "1x"));
  EXPECT_TRUE(drew_text(g, "30 fps"));
  // The speed is read against the normal 30 frames a second, so 60 shows as 2x. Changing the
  // language in the same step checks that only the unit is translated.
  g.world().set_frame_rate(60);
  g.s().lang = 2;
  g.frames(1);
  EXPECT_TRUE(drew_text(g, "2x"));
  EXPECT_TRUE(drew_text(g, "60 к/с"));
}

}  // namespace
}  // namespace virus
