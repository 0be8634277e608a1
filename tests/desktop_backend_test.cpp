// The desktop backend under SDL's offscreen video driver: what it draws (read back from its
// screenshots), how scripted dialogs answer, and that it records like the headless backend.
#include <gtest/gtest.h>

#include "support/test_world.h"

#ifdef VIRUS_HAVE_SDL
#include <SDL_image.h>

#include <cstdlib>

#include "backends/sdl/sdl_backend.h"
#include "backends/sdl/sdl_sound.h"
#include "services/recording_backend.h"

namespace virus {
namespace {

struct Pixel {
  int r, g, b;
};

// The tests call rec, which stands over the real window backend and notes the calls in events.
// frame() leaves the finished picture in shot, and at(), dark() and first_dark_column() read that
// surface, so each of them needs a frame() first.
class DesktopBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the backend exists, since SDL picks its drivers from these variables when its
    // subsystems start. The 1 replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    catalog = std::make_unique<ImageCatalog>(test::art_catalog());
    SdlOptions o;
    o.data_dir = dir.path();
    o.scripted = true;
    backend = std::make_unique<SdlBackend>(*catalog, o);
    rec = std::make_unique<RecordingBackend>(events, backend->backend(), backend.get());
    std::string error;
    ASSERT_TRUE(backend->open(error)) << error;
  }
  // Draws one frame with `draw` and reads it back.
  template <class F>
  void frame(F draw) {
    rec->begin_frame();
    draw(*rec);
    rec->end_frame();
    const auto file = dir.path() / "shot.png";
    // gtest's ASSERT macros work only in functions returning void, and a failure here leaves this
    // helper, not the test that called it.
    ASSERT_TRUE(rec->screenshot(file));
    if (shot) SDL_FreeSurface(shot);
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    ASSERT_NE(loaded, nullptr);
    // A PNG may load in various pixel layouts; converting fixes red, green and blue at bits 16, 8
    // and 0, where at() looks for them.
    shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_EQ(shot->w, kScreenWidth);
    ASSERT_EQ(shot->h, kScreenHeight);
  }
  Pixel at(int x, int y) const {
    // pitch counts bytes per row, padding included, so a quarter of it is the row's step in 32-bit
    // pixels. There is no range check: x and y must lie on the screen. A pixel 0xFFFF0000 gives r
    // 255, g 0, b 0; alpha is dropped.
    const Uint32 p = static_cast<const Uint32*>(shot->pixels)[y * (shot->pitch / 4) + x];
    return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
  }
  // The limit is on the sum of the channels: black gives 0, but pure red gives 255 and is not
  // dark, so a bar's red fill is not taken for its border.
  bool dark(int x, int y) const {
    const Pixel p = at(x, y);
    return p.r + p.g + p.b < 200;
  }
  // The leftmost dark column in a band of rows, or -1.
  int first_dark_column(int y0, int y1) const {
    // Columns are the outer loop, so the first hit is the leftmost one whatever its row. Row y1
    // itself is not searched.
    for (int x = 0; x < kScreenWidth; ++x)
      for (int y = y0; y < y1; ++y)
        if (dark(x, y)) return x;
    return -1;
  }
  void TearDown() override {
    if (shot) SDL_FreeSurface(shot);
    // The recorder was built with pointers into the backend, so it goes first.
    rec.reset();
    backend.reset();
  }

  // Members are destroyed in reverse order: the directory, the log and the catalog outlive the
  // backend and recorder made from them.
  test::TempDir dir;
  EventLog events;
  std::unique_ptr<ImageCatalog> catalog;
  std::unique_ptr<SdlBackend> backend;
  std::unique_ptr<RecordingBackend> rec;  // what the game calls: the recording layer over it
  SDL_Surface* shot = nullptr;
};

TEST_F(DesktopBackend, BarsFillTheirShareFromEitherEndWithABorder) {
  frame([](Renderer& r) {
    // The bar spans x 100 to 300, so a fill of 50 puts the boundary at x = 200. The samples at 150
    // and 250 sit in the middle of the two halves.
    Bar left{50, 100, 100, 200, 20, colours::white, colours::red, colours::red};
    Bar right = left;
    right.y = 200;
    right.fill_from_right = true;
    r.draw_bar(left);
    r.draw_bar(right);
  });
  const Pixel red_left = at(150, 110), white_left = at(250, 110);
  EXPECT_EQ(red_left.r, 255);
  // Red and white both have r 255; green is what tells the fill from the back.
  EXPECT_EQ(red_left.g, 0);
  EXPECT_EQ(white_left.g, 255);
  EXPECT_EQ(at(150, 210).g, 255);  // from the right: the left half is the back
  EXPECT_EQ(at(250, 210).g, 0);
  EXPECT_TRUE(dark(100, 110));  // the border
  EXPECT_TRUE(dark(200, 100));
}

TEST_F(DesktopBackend, ImagesDrawCentredWithOpacityAndMissingOnesDrawNothing) {
  const ImageId banner = catalog->id("s_house_banner");
  const ImageId missing = catalog->id("s_no_such_image");
  frame([](Renderer&) {});
  // The colour with nothing drawn. It is compared with other points too, which relies on the bare
  // background being one colour at all of them.
  const Pixel empty = at(300, 400);
  frame([&](Renderer& r) {
    r.draw_image(missing, 300, 400, 1, 0, 1, 1);
    r.draw_image(banner, 300, 600, 0, 0, 1, 1);  // opacity 0
  });
  EXPECT_EQ(at(300, 400).r, empty.r);
  EXPECT_EQ(at(300, 600).g, empty.g);
  frame([&](Renderer& r) { r.draw_image(banner, 300, 400, 1, 0, 1, 1); });
  const Pixel drawn = at(300, 400);
  // The weights keep opposite changes from cancelling: red up 10 and green down 10 leaves a plain
  // sum as it was but moves this one by -20.
  EXPECT_NE(drawn.r + drawn.g * 3 + drawn.b * 7, empty.r + empty.g * 3 + empty.b * 7);
  // 320 x 50 centred on (300, 400): nothing beyond its extent.
  EXPECT_EQ(at(300, 440).g, empty.g);
  // Half of 320 is 160, so the banner ends at x = 460; half of 50 is 25, so it ends at y = 425,
  // short of the 440 tested before.
  EXPECT_EQ(at(470, 400).g, empty.g);
}

TEST_F(DesktopBackend, TextStartsAtItsTopLeftAndKeepsLeadingBlanks) {
  frame([](Renderer& r) {
    // The two escapes are one letter in UTF-8. The blank after them also ends the second escape,
    // which would otherwise swallow any hex digits that followed.
    r.draw_text("\xd0\x96 kills", Font::f_1, colours::black, 40, 100);  // Cyrillic Zhe
    r.draw_text("   \xd0\x96", Font::f_1ru, colours::black, 40, 200);
    r.draw_text("12:30", Font::f_2, colours::black, 40, 300);
  });
  // Both lines begin with the same letter, so the distance between their first dark columns comes
  // from the leading blanks. This needs a background that is not dark itself, or the search would
  // stop at column 0.
  const int plain = first_dark_column(100, 130);
  const int blanks = first_dark_column(200, 230);
  ASSERT_GE(plain, 40);
  // A few pixels are allowed for the gap a font leaves before a letter's first ink.
  EXPECT_LT(plain, 46);
  EXPECT_GT(blanks, plain + 12);  // three blanks of a 22 px font
  EXPECT_FALSE(dark(40, 95));     // nothing above the top
  int small_rows = 0;             // the small font is shorter
  for (int y = 295; y < 330; ++y)
    for (int x = 40; x < 100; ++x)
      if (dark(x, y)) {
        ++small_rows;
        // One dark pixel is enough for a row, so the count is the height of the ink and not its
        // area.
        break;
      }
  EXPECT_GT(small_rows, 6);
  EXPECT_LT(small_rows, 16);
}

TEST_F(DesktopBackend, ScriptedDialogsAnswerFromTheQueueAndRecordLikeHeadless) {
  rec->queue_answer({DialogAnswer::Kind::yes});
  EXPECT_TRUE(rec->ask_yes_no("Reset all DNA?"));
  EXPECT_FALSE(rec->ask_yes_no("Reset all DNA?"));  // nothing queued: no
  // The number lies below the 32-bit minimum of -2147483648, so an answer squeezed through an int
  // would come back changed.
  rec->queue_answer({DialogAnswer::Kind::number, -12345678901});
  EXPECT_EQ(rec->ask_integer("Code", 0), -12345678901.0);
  rec->queue_answer({DialogAnswer::Kind::cancel});
  EXPECT_FALSE(rec->ask_integer("Code", 0));
  rec->message("\r\nline one\r\nline two\r\n");

  // The same questions with the same queued answers, in the same order, so the two logs can be
  // compared entry by entry.
  EventLog headless_events;
  HeadlessBackend headless(headless_events);
  headless.queue_answer({DialogAnswer::Kind::yes});
  headless.ask_yes_no("Reset all DNA?");
  headless.ask_yes_no("Reset all DNA?");
  headless.queue_answer({DialogAnswer::Kind::number, -12345678901});
  headless.ask_integer("Code", 0);
  headless.queue_answer({DialogAnswer::Kind::cancel});
  headless.ask_integer("Code", 0);
  headless.message("\r\nline one\r\nline two\r\n");

  // Fatal on a mismatch, because the loop uses one index for both logs.
  ASSERT_EQ(events.events().size(), headless_events.events().size());
  for (size_t i = 0; i < events.events().size(); ++i) {
    const Event &a = events.events()[i], &b = headless_events.events()[i];
    EXPECT_EQ(a.dialog, b.dialog);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.answer, b.answer);
  }
}

// Played in the window, a reset question's default is No: Enter answers it, only Y says yes.
TEST(DesktopQuestion, EnterAnswersNoAndYSaysYes) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::TempDir dir;
  ImageCatalog catalog = test::art_catalog();
  // scripted is not set here, unlike in the fixture, so the question is answered by key events and
  // not from a queue.
  SdlOptions o;
  o.data_dir = dir.path();
  SdlBackend backend(catalog, o);
  std::string error;
  ASSERT_TRUE(backend.open(error)) << error;
  auto answer_with = [&](SDL_Keycode key) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = key;
    // The key must be waiting before the question is asked, as the call returns only with the
    // answer. SDL copies the event into its queue, so the local one may go.
    SDL_PushEvent(&ev);
    return backend.backend().dialogs->ask_yes_no("Reset all DNA?",
                                                 {"Everything is lost.", "Да", "Нет"});
  };
  EXPECT_FALSE(answer_with(SDLK_RETURN));
  EXPECT_FALSE(answer_with(SDLK_KP_ENTER));
  EXPECT_FALSE(answer_with(SDLK_ESCAPE));
  EXPECT_TRUE(answer_with(SDLK_y));
}

TEST_F(DesktopBackend, LocalLeaderboardLogsInKeepsPostsAndLogsOut) {
  EXPECT_FALSE(rec->is_logged_in());
  EXPECT_FALSE(rec->is_available());
  rec->post_score("board-kills", 5);  // not logged in: nothing kept
  rec->login();
  EXPECT_TRUE(rec->is_available());
  rec->post_score("board-kills", 120);
  rec->show();  // scripted: drawn once, does not wait
  rec->logout();
  EXPECT_FALSE(rec->is_available());
  // A second object reading the file from the data directory: the score must have reached the disk
  // and outlived the logout.
  LocalLeaderboard file(dir.path() / "leaderboard.ini");
  // Exactly one entry shows that the 5 posted before the login was dropped.
  ASSERT_EQ(file.board("board-kills").size(), 1u);
  EXPECT_EQ(file.board("board-kills")[0].value, 120);
  std::vector<std::string> calls;
  for (const auto& e : events.events()) calls.push_back(e.name);
  // The log holds the calls, not their effects, so the refused first post is listed as well.
  EXPECT_EQ(calls,
            (std::vector<std::string>{
                "leaderboard.is_logged_in", "leaderboard.is_available", "leaderboard.post_score",
                "leaderboard.login", "leaderboard.is_available", "leaderboard.post_score",
                "leaderboard.show", "leaderboard.logout", "leaderboard.is_available"}));
}

TEST_F(DesktopBackend, EffectsBelowLieUnderTheEntitiesAndAboveOverThem) {
  const ImageId backdrop = catalog->id("s_bg_menu");     // covers the whole screen
  const ImageId banner = catalog->id("s_house_banner");  // 320 x 50
  auto reddish = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const Pixel p = at(x, y);
        // White has high green and blue and so does not count; only strongly red pixels do.
        if (p.r > 200 && p.g < 120 && p.b < 120) ++n;
      }
    return n;
  };
  auto run = [&](EffectLayer layer) {
    // The ring is added once and then ages over six frames; shot keeps the last of them.
    rec->add_effect({EffectKind::ring, EffectSize::large, colours::red, layer, 300, 400});
    for (int i = 0; i < 6; ++i)
      frame([&](Renderer& r) {
        r.draw_image(backdrop, 300, 400, 1, 0, 1, 1);
        r.draw_image(banner, 300, 400, 1, 0, 1, 1);
      });
  };
  run(EffectLayer::below);
  // The ring has grown past the banner's height: seen above it, hidden where the banner is.
  EXPECT_GT(reddish(270, 340, 330, 374), 10);
  // The banner covers x 140 to 460 and y 375 to 425, so this patch lies inside it. Zero also
  // proves that the banner has no such red of its own, which the count after the second run
  // depends on.
  EXPECT_EQ(reddish(230, 385, 270, 415), 0);
  run(EffectLayer::above);
  EXPECT_GT(reddish(230, 385, 270, 415), 10);
  EXPECT_EQ(rec->record().effect_counts.at("ring large red below"), 1);
  EXPECT_EQ(rec->record().effect_counts.at("ring large red above"), 1);
}

TEST_F(DesktopBackend, AnEffectLeavesNothingBehindOnceItIsOver) {
  const ImageId backdrop = catalog->id("s_bg_menu");
  auto draw = [&](Renderer& r) { r.draw_image(backdrop, 300, 400, 1, 0, 1, 1); };
  frame(draw);
  // Every fourth pixel in both directions, one in sixteen, row by row.
  std::vector<Pixel> clean;
  for (int y = 0; y < kScreenHeight; y += 4)
    for (int x = 0; x < kScreenWidth; x += 4) clean.push_back(at(x, y));
  // Rain streaks are still half visible in their last frame; the frame after the last one is
  // gone must be drawn, although the game draws the same as before.
  for (int i = 0; i < 5; ++i)
    rec->add_effect({EffectKind::rain, EffectSize::large, colours::blue, EffectLayer::above,
                     100.0 + 100 * i, 100});
  for (int i = 0; i < 400; ++i) {
    // Called directly, since frame() would write and read back a PNG for each of the 400 frames.
    rec->begin_frame();
    draw(*rec);
    rec->end_frame();
  }
  frame(draw);
  size_t differ = 0, i = 0;
  // i advances with x, so it walks clean in the order it was filled.
  for (int y = 0; y < kScreenHeight; y += 4)
    for (int x = 0; x < kScreenWidth; x += 4, ++i) {
      const Pixel p = at(x, y), c = clean[i];
      differ += p.r != c.r || p.g != c.g || p.b != c.b;
    }
  EXPECT_EQ(differ, 0u);
}

TEST_F(DesktopBackend, ANewScreenStartsWithoutTheOldOnesEffects) {
  const ImageId backdrop = catalog->id("s_bg_menu");
  auto draw = [&](Renderer& r) { r.draw_image(backdrop, 300, 400, 1, 0, 1, 1); };
  frame(draw);
  const Pixel clean = at(300, 400);
  // The smoke of the last deaths, still rising when the outcome opens.
  for (int i = 0; i < 3; ++i)
    rec->add_effect(
        {EffectKind::smoke, EffectSize::large, colours::red, EffectLayer::above, 300, 400});
  frame(draw);
  const Pixel smoky = at(300, 400);
  // Without visible smoke beforehand, the comparisons after clear_effects() would pass and prove
  // nothing.
  ASSERT_TRUE(smoky.r != clean.r || smoky.g != clean.g || smoky.b != clean.b);
  rec->clear_effects();
  frame(draw);
  const Pixel after = at(300, 400);
  EXPECT_EQ(after.r, clean.r);
  EXPECT_EQ(after.g, clean.g);
  EXPECT_EQ(after.b, clean.b);
}

TEST(DesktopSounds, AreShortAudibleAndDistinct) {
  const int rate = 44100;
  std::vector<std::vector<float>> all;
  for (const char* name : {"sound_ok", "sound_bonus", "sound_spread", "sound_scream"}) {
    const auto s = synthesise_sound(name, rate);
    // Fatal when empty, because s.back() below needs a sample.
    ASSERT_FALSE(s.empty()) << name;
    EXPECT_LT(s.size(), size_t(rate));  // under a second
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    // Loud enough to hear, yet within the -1 to 1 range of float samples, beyond which playback
    // clips.
    EXPECT_GT(peak, 0.3f) << name;
    EXPECT_LE(peak, 1.0f) << name;
    // A last sample far from zero would jump to silence, which is heard as a click.
    EXPECT_LT(std::fabs(s.back()), 0.05f) << name << " ends with a click";
    all.push_back(s);
  }
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i].size(), all[j].size());
  // An unknown name gives no samples rather than an error.
  EXPECT_TRUE(synthesise_sound("sound_none", rate).empty());
}

}  // namespace
}  // namespace virus

#else
TEST(DesktopBackend, NeedsTheDesktopBuild) {
  GTEST_SKIP() << "built without the desktop backend";
}
#endif
