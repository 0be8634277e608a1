// The window's images: rasterised side by side they come out as rasterised one by one, and a
// screen left behind does not keep its images.
#include <gtest/gtest.h>

#include <future>

#include "support/test_world.h"

#ifdef VIRUS_HAVE_SDL
#include <cstring>

#include "backends/sdl/draw/sdl_images.h"

namespace virus {
namespace {

struct Canvas {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 600, 800, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ~Canvas() {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  void draw(SDL_Texture* t, int x, int y) {
    int w = 0, h = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
    const SDL_Rect dst{x, y, w, h};
    SDL_RenderCopy(renderer, t, nullptr, &dst);
  }
};

const std::vector<const char*> kNames = {"s_bg_menu", "s_logo", "s_play", "s_quit", "s_lvl"};

TEST(DesktopImages, RasterisedSideBySideTheyLookAsOneByOne) {
  ImageCatalog catalog = test::art_catalog();
  Canvas together, alone;
  ImageCache a(catalog), b(catalog);
  a.set_renderer(together.renderer);
  b.set_renderer(alone.renderer);
  std::vector<std::pair<ImageId, float>> wanted;
  for (const char* n : kNames) wanted.push_back({catalog.id(n), 1.f});
  wanted.push_back({catalog.id("s_play"), 1.f});  // wanted twice, rasterised once
  a.prefetch(catalog.id("s_logo"), 1.f);
  // Rasterised before the cache was made: taken at its own size, left at another.
  const std::string menu_file = catalog.file(catalog.id("s_bg_menu")).string();
  a.adopt_prefetched(catalog.id("s_bg_menu"), 1.f, 600, 800,
                     std::async(std::launch::async, rasterise_svg, menu_file, 600, 800));
  const std::string quit_file = catalog.file(catalog.id("s_quit")).string();
  a.adopt_prefetched(catalog.id("s_quit"), 1.f, 10, 10,
                     std::async(std::launch::async, rasterise_svg, quit_file, 10, 10));
  a.prepare(wanted);
  const size_t prepared = a.bytes();
  EXPECT_GT(prepared, size_t(600 * 800 * 4));
  int x = 0;
  for (const char* n : kNames) {
    SDL_Texture* ta = a.texture(catalog.id(n), 1.f);
    SDL_Texture* tb = b.texture(catalog.id(n), 1.f);
    ASSERT_TRUE(ta && tb) << n;
    together.draw(ta, x, x);
    alone.draw(tb, x, x);
    x += 20;
  }
  EXPECT_EQ(a.bytes(), b.bytes());
  EXPECT_EQ(a.bytes(), prepared) << "drawing rasterised again what was prepared";
  SDL_RenderPresent(together.renderer);
  SDL_RenderPresent(alone.renderer);
  EXPECT_EQ(std::memcmp(together.surface->pixels, alone.surface->pixels,
                        size_t(together.surface->pitch) * 800),
            0);
}

TEST(DesktopImages, ImagesNoFrameDrawsForTenSecondsAreFreed) {
  ImageCatalog catalog = test::art_catalog();
  Canvas canvas;
  ImageCache cache(catalog);
  cache.set_renderer(canvas.renderer);
  const ImageId menu = catalog.id("s_bg_menu"), shown = catalog.id("s_play"),
                hidden = catalog.id("s_quit");
  ASSERT_NE(cache.texture(menu, 1.f), nullptr);
  ASSERT_NE(cache.texture(hidden, 1.f), nullptr);
  const size_t all = cache.bytes();
  for (int frame = 0; frame < 200; ++frame) {
    // Drawn each frame, but only asked for by name where nothing changed around it.
    cache.prepare({{shown, 1.f}, {hidden, 1.f}});
    if (frame == 0) {
      ASSERT_NE(cache.texture(shown, 1.f), nullptr);
    }
    cache.end_frame();
  }
  EXPECT_GT(cache.bytes(), all);  // nothing freed yet
  for (int frame = 0; frame < 400; ++frame) {
    cache.prepare({{shown, 1.f}});
    cache.end_frame();
  }
  // The menu's backdrop and the image no longer drawn are gone; the one still drawn stays.
  int w = 0, h = 0;
  SDL_QueryTexture(cache.texture(shown, 1.f), nullptr, nullptr, &w, &h);
  EXPECT_EQ(cache.bytes(), size_t(w) * size_t(h) * 4);
}

}  // namespace
}  // namespace virus

#else
TEST(DesktopImages, NeedsTheDesktopBuild) {
  GTEST_SKIP() << "built without the desktop backend";
}
#endif
