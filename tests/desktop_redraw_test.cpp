// The window spares work where a busy outbreak leaves the picture alone: it draws only what
// changed since the last frame and keeps turned copies of the turning images. Read back from
// the window, the picture must be the one drawing everything plainly gives.
#include <gtest/gtest.h>

#include "support/test_world.h"

#ifdef VIRUS_HAVE_SDL
#include <SDL_image.h>

#include "support/window_game.h"

namespace virus {
namespace {

std::vector<Uint32> read_png(const std::filesystem::path& file) {
  std::vector<Uint32> out;
  SDL_Surface* loaded = IMG_Load(file.string().c_str());
  if (!loaded) return out;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      out.push_back(static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x]);
  SDL_FreeSurface(s);
  return out;
}

struct Difference {
  size_t pixels = 0;
  size_t visible = 0;  // pixels off by more than a rounding step or two
  int most = 0;        // the largest difference of one colour channel
};

Difference compare(const std::vector<Uint32>& a, const std::vector<Uint32>& b) {
  Difference d;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++d.pixels;
    int most = 0;
    for (int shift : {0, 8, 16})
      most = std::max(most, std::abs(int(a[i] >> shift & 255) - int(b[i] >> shift & 255)));
    d.visible += most > 2;
    d.most = std::max(d.most, most);
  }
  return d;
}

TEST(DesktopRedraw, ABusyOutbreakLooksAsWhenEverythingIsDrawnPlainly) {
  test::WindowGame g(1);
  ASSERT_TRUE(g.opened);
  g.frames(2);
  g.state("acid") = 40;
  g.state("resist") = 60;
  g.state("spread") = 60;
  g.world().goto_room(g.world().find_room("room_game"));
  g.frames(1);
  g.state("toxic") = 6;
  g.frames(20);
  for (size_t i : {0u, 13u, 75u, 80u, 140u}) {
    const Entity* h = g.nth("o_human", i);
    ASSERT_NE(h, nullptr);
    test::push_button(SDL_MOUSEBUTTONDOWN, int(h->x), int(h->y));
    g.frames(3);
    test::push_button(SDL_MOUSEBUTTONUP, int(h->x), int(h->y));
    g.frames(1);
  }
  SdlRenderer& r = g.sdl->renderer();
  const auto file = g.dir.path() / "shot.png";
  int turning_seen = 0;
  for (int check = 0; check < 8; ++check) {
    g.frames(61);
    turning_seen += g.world().count(KindRegistry::instance().find("o_b_spread")) > 0;
    // What the frames drew, a part at a time.
    ASSERT_TRUE(r.screenshot(file));
    const auto kept = read_png(file);
    // The same frame drawn whole.
    r.invalidate();
    ASSERT_TRUE(r.screenshot(file));
    const auto whole = read_png(file);
    ASSERT_EQ(kept.size(), size_t(kScreenWidth * kScreenHeight));
    // Exactly, but for particles cut at the edge of a redrawn part: SDL samples a cut, scaled
    // sprite a little differently from a whole one.
    const Difference part = compare(kept, whole);
    if (r.particle_count() == 0) {
      EXPECT_EQ(part.pixels, 0u) << "check " << check << ": most " << part.most;
    }
    EXPECT_LE(part.most, 6) << "check " << check;
    EXPECT_LT(part.pixels, kept.size() / 50) << "check " << check;
    // And with every turned image turned by SDL on each copy. Without a graphics card the
    // scene blends with its own exact division where SDL rounds a little differently, so only
    // differences beyond rounding are counted.
    r.set_turn_cache(false);
    r.invalidate();
    ASSERT_TRUE(r.screenshot(file));
    r.set_turn_cache(true);
    const Difference turned = compare(whole, read_png(file));
    EXPECT_LE(turned.most, 4) << "check " << check;
    EXPECT_LT(turned.visible, kept.size() / 50) << "check " << check;
  }
  EXPECT_GT(turning_seen, 4);
}

}  // namespace
}  // namespace virus

#else
TEST(DesktopRedraw, NeedsTheDesktopBuild) {
  GTEST_SKIP() << "built without the desktop backend";
}
#endif
