// The main menu: info line, level, achievement count, virus name, stat values, labels, the
// virus reset and the new name.
#include "screens/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "core/game.h"
#include "screens/backdrop.h"
#include "screens/results.h"
#include "screens/virus_names.h"
#include "support/test_world.h"

namespace virus {
namespace {

using test::TestGame;

// The text drawn at a point in the last frame, if any.
std::optional<DrawnText> text_at(TestGame& g, double x, double y) {
  // The coordinates are compared exactly, with no tolerance, so callers must build them from the
  // same constants and the same arithmetic as the menu. If two texts share a point, the first one
  // drawn is returned.
  for (const DrawnText& t : g.backend.texts())
    if (t.x == x && t.y == y) return t;
  return std::nullopt;
}

std::optional<DrawnText> info_line(TestGame& g) {
  // Matches on the height alone, because statistics start at kStatsInfoX and the fixed rows at
  // kInfoX; the tests check x themselves.
  for (const DrawnText& t : g.backend.texts())
    if (t.y == menu::kInfoY) return t;
  return std::nullopt;
}

TEST(MenuInfoTest, StatisticsShowThousandsWithAK) {
  struct Case {
    double info, value, lang;
    const char* text;
  };
  // Below 1000 the number stands as it is; from 1000 on it is divided by a thousand, with two
  // decimals unless it comes out whole: 1500 gives 1.50K and 5000 gives 5K. The countries are
  // counted out of 15 instead.
  const Case cases[] = {
      {-1, 0, 1, "Zombie killed [0]"},
      {-1, 999, 1, "Zombie killed [999]"},
      {-1, 1000, 1, "Zombie killed [1K]"},
      {-1, 1500, 1, "Zombie killed [1.50K]"},
      {-1, 5000, 1, "Zombie killed [5K]"},
      {-1, 1500, 2, "Зомби убито [1.50K]"},
      {-3, 999, 1, "Honor [999]"},
      {-3, 1000, 1, "Honor [1K]"},
      {-3, 1500, 1, "Honor [1.50K]"},
      {-3, 2000, 2, "Честь [2K]"},
      {-2, 3, 1, "Countries cleared [3 / 15]"},
      {-2, 15, 2, "Стран очищенно [15 / 15]"},
  };
  for (const Case& k : cases) {
    TestGame g;
    g.s().info = k.info;
    g.s().lang = k.lang;
    // The three counters get the same value, so one column of the table serves whichever statistic
    // the info number selects.
    g.s().kill = g.s().honor = g.s().win = k.value;
    g.frames(1);
    const auto line = info_line(g);
    ASSERT_TRUE(line) << k.text;
    EXPECT_EQ(line->text, k.text);
    EXPECT_EQ(line->x, menu::kStatsInfoX);
    EXPECT_EQ(line->font, k.lang == 2 ? Font::f_1ru : Font::f_1);
    EXPECT_EQ(line->colour, colours::black);
  }
}

TEST(MenuInfoTest, FixedRowsKeepTheirBlanksAndStartFromOnePoint) {
  struct Case {
    double info, lang;
    const char* text;
  };
  // The blanks at the start of a row are part of its text. Since every row is drawn from the same
  // x, they alone set how far in the words begin, and losing one would shift the row.
  const Case cases[] = {
      {1, 1, "               Free DNA points"},
      {2, 1, " Damage depend how fast virus killing "},
      {2, 2, "     Определяет скорость уничтожения "},
      {5, 1, "  Ability to avoid the immune system  "},
      {9, 1, "Blue virus. Slowing vaccine development"},
      {10, 1, "Purple virus. Randomly decreased immunity"},
      // The menu's own wording, not the upgrade screens'.
      {13, 1, "                 Desert stability"},
      {17, 1, "                  Urban stability"},
      {18, 2, " Европейская антропогенная стабильность"},
      {23, 2, "         Type V003. Заражение +15"},
      {24, 2, "      Type V004. Сопротивляемость +15"},
      {25, 1, "           Type V005. Complexity +15"},
  };
  for (const Case& k : cases) {
    TestGame g;
    g.s().info = k.info;
    g.s().lang = k.lang;
    g.frames(1);
    const auto line = info_line(g);
    ASSERT_TRUE(line) << k.info;
    EXPECT_EQ(line->text, k.text);
    EXPECT_EQ(line->x, menu::kInfoX);
    EXPECT_EQ(line->font, k.lang == 2 ? Font::f_1ru : Font::f_1);
  }
  // Every row fits on the screen at about 13 px a character.
  for (int info = 1; info <= 25; ++info)
    for (double lang : {1.0, 2.0}) {
      // The sweep over all 25 rows in both languages asks the text function directly, with no game
      // to start and no frame to draw.
      GameState s;
      const std::string text = menu_info_text(s, info, lang);
      EXPECT_FALSE(text.empty()) << info;
      size_t chars = 0;
      // Counts characters and not bytes: in UTF-8 a byte of the form 10xxxxxx continues a
      // character and is passed over. "Честь" has ten bytes but counts as five, so Russian rows
      // aren't measured at twice their width.
      for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_LE(menu::kInfoX + static_cast<double>(chars) * menu::kCharWidth, 600)
          << info << " " << lang;
    }
}

TEST(MenuInfoTest, NoLineWithoutARow) {
  // The values lie just outside the rows on both sides (-4 and 26), in the gap at 0, far away, and
  // between two rows: 2.5 must not be rounded to row 2 or 3.
  for (double info : {-666.0, 0.0, 26.0, 65.0, 2.5, -4.0}) {
    TestGame g;
    g.s().info = info;
    g.frames(1);
    EXPECT_FALSE(info_line(g)) << info;
  }
  TestGame g;
  g.s().info = 4;
  // Row 4 exists, but language 3 does not, and the menu then draws no line at all instead of
  // falling back to English.
  g.s().lang = 3;
  g.frames(1);
  EXPECT_FALSE(info_line(g));
}

TEST(MenuInfoTest, LabelsAndIconsPickTheLineAndLabelsFollowTheLanguage) {
  struct Case {
    const char* kind;
    double info;
    const char* en;
    const char* ru;
  };
  // The level label and the three statistics icons have the same image in both columns: a change
  // of language must leave them alone.
  const Case cases[] = {
      {"o_free_point", 1, "s_free_point", "s_ru_free_point"},
      {"o_damage", 2, "s_damage", "s_ru_damage"},
      {"o_infections", 3, "s_infections", "s_ru_infections"},
      {"o_spread", 4, "s_spread", "s_ru_spread"},
      {"o_reduction", 5, "s_reduction", "s_ru_reduction"},
      {"o_complexity", 6, "s_complexity", "s_ru_complexity"},
      {"o_lvl", 7, "s_lvl", "s_lvl"},
      {"o_kills_stat", -1, "s_kills_stat", "s_kills_stat"},
      {"o_kills_state_stat", -2, "s_kills_state_stat", "s_kills_state_stat"},
      {"o_honor_stat", -3, "s_honor_stat", "s_honor_stat"},
  };
  TestGame g;
  g.frames(1);
  EXPECT_FALSE(info_line(g));  // nothing until something is pressed
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    Entity* e = g.nth(k.kind);
    ASSERT_NE(e, nullptr);
    // One frame under the pointer is enough to select the line. The release comes before the
    // language steps, so those run with nothing pressed.
    g.hold_on(*e);
    g.frames(1);
    g.release();
    EXPECT_EQ(g.s().info, k.info);
    g.s().lang = 2;
    g.frames(1);
    EXPECT_EQ(e->image_name(), k.ru);
    g.s().lang = 7;  // any other language keeps the image
    g.frames(1);
    EXPECT_EQ(e->image_name(), k.ru);
    // Back to English, so that the next label starts from the same state as this one did.
    g.s().lang = 1;
    g.frames(1);
    EXPECT_EQ(e->image_name(), k.en);
  }
}

TEST(MenuDrawTest, LevelColourAndAchievementCount) {
  struct Case {
    double lvl, ach;
    Colour colour;
  };
  // Levels 199 and 200 stand on the two sides of the change to purple. The counts 0, 1 and 12
  // cover no text at all, one digit and two.
  for (const Case& k : {Case{199, 0, colours::black}, Case{200, 0, colours::purple},
                        Case{200, 12, colours::purple}, Case{10, 1, colours::black}}) {
    TestGame g;
    g.s().lvl = k.lvl;
    g.s().achivement = k.ach;
    g.frames(1);
    const std::string level = "[" + number_text(k.lvl) + "]";
    const auto drawn = text_at(g, menu::kLevelX, menu::kLevelY);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->text, level);
    EXPECT_EQ(drawn->colour, k.colour);
    EXPECT_EQ(drawn->font, Font::f_1);
    // The count follows directly after the level, so its x depends on how long the level text is:
    // "[10]" moves it by four character widths and "[200]" by five. The text is plain ASCII, so
    // its size in bytes is its length.
    const auto count = text_at(
        g, menu::kLevelX + menu::kCharWidth * static_cast<double>(level.size()), menu::kLevelY);
    if (k.ach > 0) {
      ASSERT_TRUE(count);
      EXPECT_EQ(count->text, " +" + number_text(k.ach));
      EXPECT_EQ(count->colour, colours::blue);
    } else {
      EXPECT_FALSE(count);
    }
  }
}

TEST(MenuDrawTest, VirusNameInItsColour) {
  struct Case {
    double name;
    const char* text;  // nullptr: nothing drawn
    Colour colour;
  };
  // Numbers 1 to 33 are ordinary names in black, and 34 to 38 have a colour each. Just outside
  // that range, at 0 and 39, and for a number that isn't whole, nothing is drawn.
  const Case cases[] = {{1, "[Adeno]", colours::black},
                        {13, "[Influenza A ]", colours::black},
                        {30, "[Epstein-Barr]", colours::black},
                        {33, "[H1N1]", colours::black},
                        {34, "[Type V001]", colours::red},
                        {35, "[Type V002]", colours::blue},
                        {36, "[Type V003]", colours::purple},
                        {37, "[Type V004]", colours::green},
                        {38, "[Type V005]", colours::gray},
                        {0, nullptr, {}},
                        {39, nullptr, {}},
                        {2.5, nullptr, {}}};
  for (const Case& k : cases) {
    TestGame g;
    g.s().name = k.name;
    g.frames(1);
    const auto drawn = text_at(g, menu::kLevelX, menu::kNameY);
    if (!k.text) {
      EXPECT_FALSE(drawn) << k.name;
      continue;
    }
    ASSERT_TRUE(drawn) << k.name;
    EXPECT_EQ(drawn->text, k.text);
    EXPECT_EQ(drawn->colour, k.colour);
  }
  // The brackets are stored in the table with the name, so whoever draws a name must not add them
  // again.
  EXPECT_EQ(VirusNameTable::find(33)->text, "[H1N1]");
}

TEST(MenuDrawTest, StatValuesBesideTheirLabelsFreePointsGreenWhenAny) {
  TestGame g;
  GameState& s = g.s();
  s.free = 0;
  // Each field gets a different value, so a number drawn beside the wrong label is noticed. The
  // 2.5 also covers the form with two decimals.
  s.acid = 6;
  s.infections = 12;
  s.spread = 1;
  s.resist = 140;
  s.difficulty = 2.5;
  g.frames(1);
  struct Case {
    const char* kind;
    const char* text;
  };
  // The expected place is worked out from where the label stands, so the check still holds if the
  // layout moves a label. A failed ASSERT leaves only this lambda, and the later checks still run.
  auto check = [&](const Case& k, Colour colour) {
    Entity* label = g.nth(k.kind);
    ASSERT_NE(label, nullptr);
    const auto drawn = text_at(g, label->x + menu::kValueDx, label->y - menu::kTextHalfHeight);
    ASSERT_TRUE(drawn) << k.kind;
    EXPECT_EQ(drawn->text, k.text) << k.kind;
    EXPECT_EQ(drawn->colour, colour) << k.kind;
  };
  check({"o_free_point", "0"}, colours::black);
  for (const Case& k : {Case{"o_damage", "6"}, Case{"o_infections", "12"}, Case{"o_spread", "1"},
                        Case{"o_reduction", "140"}, Case{"o_complexity", "2.50"}})
    check(k, colours::black);
  // Only the free points change colour. Damage is above zero too and must stay black in the same
  // frame.
  s.free = 3;
  g.frames(1);
  check({"o_free_point", "3"}, colours::green);
  check({"o_damage", "6"}, colours::black);
  // Values belong to the menu only.
  g.enter(room_ach);
  g.frames(1);
  // No text of the last frame may be the 140 given to resist above, which serves as the marker for
  // the menu's values.
  for (const DrawnText& t : g.backend.texts()) EXPECT_NE(t.text, "140");
}

TEST(ResetDnaTest, AnsweredNoChangesNothingYesResetsOnce) {
  TestGame g;
  GameState& s = g.s();
  s.lvl = 77;
  s.achivement = 2;
  s.kill = 500;
  Entity* re = g.nth("o_re");
  g.frames(10);  // the guard is open
  // The answer is queued before the press, because the question is asked and answered within the
  // frame that sees the press.
  g.backend.queue_answer({DialogAnswer::Kind::no});
  g.hold_on(*re);
  g.frames(1);
  g.release();
  EXPECT_EQ(s.lvl, 77);
  EXPECT_EQ(g.events("dialog"), 1u);
  EXPECT_EQ(g.events("sound", "sound_ok"), 0u);

  g.backend.queue_answer({DialogAnswer::Kind::yes});
  g.hold_on(*re);
  g.frames(1);
  // The reset puts the level at 10 and gives 12 free points, but leaves the kill count alone: it
  // undoes the virus and not the player's statistics.
  EXPECT_EQ(s.lvl, 10);
  EXPECT_EQ(s.free, 12);
  EXPECT_EQ(s.kill, 500);
  EXPECT_EQ(g.events("sound", "sound_ok"), 1u);
  // Still held: asked again at once; a yes within 10 frames changes nothing.
  s.lvl = 50;
  // The level was moved to 50 first, because a second reset from 10 to 10 would not show. The yes
  // is heard, making three questions in all, yet it does nothing, since the reset one frame ago
  // shut the guard again.
  g.backend.queue_answer({DialogAnswer::Kind::yes});
  g.frames(1);
  EXPECT_EQ(g.events("dialog"), 3u);
  EXPECT_EQ(s.lvl, 50);
  EXPECT_EQ(g.events("sound", "sound_ok"), 1u);
  for (const auto& e : g.session.events().events()) {
    if (e.type == "dialog") {
      EXPECT_EQ(e.text, "Reset all DNA?");
    }
  }
}

TEST(ResetDnaTest, QuestionIsAskedEvenWhileTheGuardIsShut) {
  TestGame g;
  g.s().lvl = 77;
  // Here the press comes in the very first frame. The question still appears and takes the yes,
  // but the level stays at 77: the guard holds back the reset, not the dialog.
  g.backend.queue_answer({DialogAnswer::Kind::yes});
  g.hold_on(*g.nth("o_re"));
  g.frames(1);
  EXPECT_EQ(g.events("dialog"), 1u);
  EXPECT_EQ(g.s().lvl, 77);
}

TEST(NewNameTest, OnlyAtLevelTen) {
  TestGame g;
  GameState& s = g.s();
  Entity* re_name = g.nth("o_re_name");
  s.lvl = 11;
  s.name = 40;  // out of the drawn range, so any new name shows
  // The pointer stays down from here to the end of the test. Twenty frames at level 11 are more
  // than the guard's ten, so it is the level that blocks the change.
  g.hold_on(*re_name);
  g.frames(20);
  EXPECT_EQ(re_name->alpha, 0.25);
  EXPECT_EQ(s.name, 40);
  EXPECT_EQ(g.events("sound", "sound_ok"), 0u);
  // No new press is needed: the button, still held, acts in the first frame in which the level is
  // 10, and turns from faded to full in that same frame.
  s.lvl = 10;
  g.frames(1);
  EXPECT_EQ(re_name->alpha, 1);
  EXPECT_GE(s.name, 1);
  EXPECT_LE(s.name, 33);
  EXPECT_EQ(g.events("sound", "sound_ok"), 1u);
  // Held on, the next name comes 10 frames later.
  s.name = 40;
  // Pins the wait exactly: after nine frames the 40 must still be there, and the tenth must
  // replace it.
  g.frames(9);
  EXPECT_EQ(s.name, 40);
  g.frames(1);
  EXPECT_NE(s.name, 40);
}

TEST(MenuLayoutTest, ControlsDoNotOverlapOneAnother) {
  TestGame g;
  g.frames(1);
  std::vector<Entity*> shown;
  // Left out are entities without an image, the backdrop that lies under everything, the hint that
  // has a test of its own, and whatever stands left of the screen at a negative x.
  for (Entity* e : g.world().live())
    if (e->image() != kNoImage && e->kind_name() != "o_backdrop" && e->kind_name() != "o_popup_1" &&
        e->x >= 0)
      shown.push_back(e);
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j)
      EXPECT_FALSE(shown[i]->overlaps(*shown[j]))
          << shown[i]->kind_name() << " and " << shown[j]->kind_name();
}

// The new player's hint rises through the menu for its whole life without covering a stat
// label, button or icon, or any text the menu draws, in either language.
TEST(MenuLayoutTest, HintHidesNothingOverItsWholeRise) {
  for (double lang : {1.0, 2.0}) {
    SCOPED_TRACE(testing::Message() << "lang " << lang);
    TestGame g;  // level 10: the menu's reset entity made a hint at start
    g.s().lang = lang;
    // Free points and achievements are set so that the menu also draws the text " +12" after the
    // level, one more thing the hint could cover.
    g.s().free = 3;
    g.s().achivement = 12;
    int frames = 0;
    // The loop ends when the hint is gone; the bound of 400 keeps a hint that never leaves from
    // hanging the test.
    for (; g.count("o_popup_1") > 0 && frames < 400; ++frames) {
      g.frames(1);
      // Looked up again after each frame, since the hint may have been removed in the frame just
      // run; that last frame is then not counted.
      const Entity* hint = g.nth("o_popup_1");
      if (!hint) break;
      const Box h = hint->box();
      EXPECT_GE(h.l, 0);
      EXPECT_LE(h.r, kScreenWidth);
      for (Entity* e : g.world().live()) {
        const std::string& kind = e->kind_name();
        // The backdrop and the logo are pictures behind; the rest is there to be seen.
        if (e == hint || kind == "o_backdrop" || kind == "o_logo" || e->image() == kNoImage)
          continue;
        EXPECT_FALSE(hint->overlaps(*e)) << kind << " at frame " << frames;
      }
      for (const DrawnText& t : g.backend.texts()) {
        // Generous: a glyph is at most as wide as the font is high.
        const double size = font_pixel_size(t.font, t.size);
        // The length is in bytes, and a Cyrillic letter takes two, so a Russian text gets a box
        // twice as wide again. The check can only become stricter by that.
        const Box text{t.x, t.y, t.x + size * static_cast<double>(t.text.size()), t.y + size};
        EXPECT_FALSE(h.intersects(text)) << t.text << " at frame " << frames;
      }
    }
    // Without this, a hint that vanished early, or was never made, would pass with hardly anything
    // checked.
    EXPECT_GT(frames, 280);  // it lived its whole rise here
  }
}

// The window rasterises the first screen's images before its first frame, from the menu's
// layout, what the entities show once created and the mascot the screen draws of its own.
// Other pictures the game draws of its own are left to the frame; nearly everything it draws
// must be readied, in the first start (the hint showing) and in a later one.
TEST(MenuDrawTest, TheImagesReadiedBeforeTheFirstFrameAreNearlyAllItDraws) {
  for (const bool later_start : {false, true}) {
    // The second argument holds back the start, which happens only in g.start() below, so that
    // saved data can be put in the folder first.
    TestGame g(1, false);
    if (later_start) {
      TestGame first(1);
      // The loop of the hint test also stops at 400 frames, and it expects the hint to be gone by
      // then or soon before.
      first.frames(400);  // past the hint, and saved
      std::filesystem::copy(first.data_dir(), g.data_dir(),
                            std::filesystem::copy_options::recursive |
                                std::filesystem::copy_options::overwrite_existing);
    }
    g.start();
    std::vector<std::string> readied = screen_images(g.world(), room_menu);
    for (const std::string& name : shown_images(g.world())) readied.push_back(name);
    for (const std::string& name : mascot_images(g.game())) readied.push_back(name);
    // The order counts as well as the content: the layout's images go in first, and the background
    // has to lead them.
    EXPECT_EQ(readied.front(), "s_bg_menu");  // the largest, started first
    g.frames(1);
    std::set<std::string> drawn, missed;
    for (const DrawnImage& d : g.backend.images()) {
      const std::string& name = g.world().images().name(d.image);
      drawn.insert(name);
      if (std::find(readied.begin(), readied.end(), name) == readied.end()) missed.insert(name);
    }
    // A limit of two missed images means something only when many are drawn; these are distinct
    // names, as repeats fall together in the set.
    ASSERT_GT(drawn.size(), 20u);
    EXPECT_EQ(missed.count("s_mascot_wink_1"), 0u);
    // The operands after << are evaluated only when the check fails. Then at least three names are
    // in the set, so reading its first element is valid.
    EXPECT_LE(missed.size(), 2u) << (later_start ? "a later start" : "the first start")
                                 << ", first missed: " << *missed.begin();
    // The background and the mascot are checked by name, because the allowance of two would
    // otherwise let either of them be missed.
    EXPECT_EQ(missed.count("s_bg_menu"), 0u);
  }
}

}  // namespace
}  // namespace virus
