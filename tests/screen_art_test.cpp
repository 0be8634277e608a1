// Every screen's pictures: each kind a layout names is registered, each image shown has its SVG
// file, and the decorations that label numbers stand clear of the numbers they label.
#include <gtest/gtest.h>

#include <string>

#include "outbreak/hud.h"
#include "screens/county.h"
#include "support/test_world.h"

namespace virus {
namespace {

// Each room is checked in both languages, first by the names in its layout and then by what is on
// the screen after entering it.
TEST(ScreenArtTest, EveryScreenShowsOnlyImagesThatExist) {
  for (double lang : {1.0, 2.0}) {
    test::TestGame g;
    g.s().lang = lang;
    g.frames(1);
    for (RoomId room = 0; room < static_cast<RoomId>(g.world().room_count()); ++room) {
      const std::string where = std::string(kRoomNames[room]) + " lang " + number_text(lang);
      for (const Placement& p : g.world().layout(room))
        EXPECT_NE(KindRegistry::instance().find(p.kind), kNoKind) << p.kind << " on " << where;
      g.enter(static_cast<Room>(room));
      // Running frames brings in images that are chosen during play, such as the title that
      // follows the language.
      g.frames(2);
      const auto& kinds = KindRegistry::instance();
      // Going through all registered kinds also finds entities that the layout does not list but
      // that others have created.
      for (KindId k = 0; k < static_cast<KindId>(kinds.size()); ++k)
        g.world().for_each(k, [&](Entity& e) {
          if (e.image() == kNoImage) return;
          EXPECT_TRUE(g.world().images().has_file(e.image()))
              << e.image_name() << " of " << kinds.name(k) << " on " << where;
        });
    }
  }
}

// Only the languages 1 and 2 set the title's image. With 7 from the start the English one is
// shown, and a change to 0 leaves the Russian one in place.
TEST(ScreenArtTest, UpgradeScreenTitleFollowsTheLanguage) {
  struct Case {
    Room room;
    double lang;
    const char* image;
  };
  const Case cases[] = {
      {room_lvl_15, 1, "s_title_climate_en"}, {room_lvl_15, 2, "s_title_climate_ru"},
      {room_lvl_30, 2, "s_title_colour_ru"},  {room_lvl_60, 1, "s_title_nation_en"},
      {room_lvl_180, 2, "s_title_type_ru"},   {room_lvl_180, 7, "s_title_type_en"}};
  for (const Case& k : cases) {
    test::TestGame g;
    g.s().lang = k.lang;
    g.enter(k.room);
    g.frames(1);
    ASSERT_EQ(g.count("o_title"), 1) << kRoomNames[k.room];
    EXPECT_EQ(g.nth("o_title")->image_name(), k.image) << kRoomNames[k.room] << " " << k.lang;
  }
  test::TestGame g;
  g.enter(room_lvl_30);
  g.frames(1);
  g.s().lang = 2;
  g.frames(1);
  EXPECT_EQ(g.nth("o_title")->image_name(), "s_title_colour_ru");
  g.s().lang = 0;  // any other value keeps the image
  g.frames(1);
  EXPECT_EQ(g.nth("o_title")->image_name(), "s_title_colour_ru");
}

// An icon ends left of its text's start, with its row's text beside it.
void expect_left_of(Entity& icon, double text_x, double text_y, double row_h) {
  // Without this check an icon with no picture would have no width and could pass the edge checks
  // below. These take x and y as the icon's centre and allow it to stand 4 above the top of the
  // text.
  EXPECT_GT(icon.width(), 0) << icon.image_name();
  EXPECT_LE(icon.x + icon.width() / 2, text_x) << icon.image_name();
  EXPECT_GE(icon.y - icon.height() / 2, text_y - 4) << icon.image_name();
  EXPECT_LE(icon.y + icon.height() / 2, text_y + row_h) << icon.image_name();
}

TEST(ScreenArtTest, ReadOutIconsStandLeftOfTheirTexts) {
  test::TestGame g;
  g.frames(1);
  g.enter(room_game);
  g.frames(1);
  using namespace hud;
  // The entries run from left to right, as the loop compares each icon with the text start of the
  // entry before it.
  const std::pair<const char*, double> top_row[] = {{"o_hud_toxic", kToxicX},
                                                    {"o_hud_vaccine", kVaccineX},
                                                    {"o_hud_dead", kDeadX},
                                                    {"o_hud_clock", kClockX}};
  // Lies left of the screen's edge, so the first icon, with no text before it, only has to stay on
  // the screen.
  double previous_text = -1;
  for (const auto& [kind, x] : top_row) {
    // Stops the test before nth() is dereferenced for a kind that is not there.
    ASSERT_EQ(g.count(kind), 1) << kind;
    Entity& icon = *g.nth(kind);
    expect_left_of(icon, x, kRowY, 26);
    EXPECT_GT(icon.x - icon.width() / 2, previous_text) << kind;  // right of the last text
    EXPECT_LT(icon.y + icon.height() / 2, kVaccineBarY) << kind;
    previous_text = x;
  }

  g.enter(room_county);
  g.frames(1);
  using namespace county_screen;
  // The row height is the distance to the next row of text, so an icon of the first row may not
  // reach down into the second.
  expect_left_of(*g.nth("o_county_dev"), kDevX, kDevY, kPopY - kDevY);
  expect_left_of(*g.nth("o_county_land"), kLandX, kDevY, kPopY - kDevY);
  expect_left_of(*g.nth("o_county_pop"), kDevX, kPopY, 26);
}

}  // namespace
}  // namespace virus
