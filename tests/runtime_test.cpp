// The frame rules of the runtime, on a bare world with probe kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/world.h"
#include "support/test_world.h"

namespace virus {
namespace {

std::vector<std::string>* g_log = nullptr;
void note(const std::string& s) {
  if (g_log) g_log->push_back(s);
}

// Logs every handler it runs, tagged with its label.
class t_probe : public Entity {
 public:
  std::string label = "?";
  void on_timer(int slot) override { note(label + ":timer" + std::to_string(slot)); }
  void on_key(Key k) override { note(label + ":key" + std::string(key_name(k))); }
  void on_press() override { note(label + ":press"); }
  void on_step() override { note(label + ":step"); }
  void on_overlap(Entity&) override { note(label + ":overlap"); }
  void on_outside() override { note(label + ":outside"); }
  void on_draw(Renderer&) override { note(label + ":draw"); }
  void on_destroy() override { note(label + ":destroy"); }
};

// In its timer handler creates a probe; in its press destroys itself and goes on.
class t_maker : public t_probe {
 public:
  void on_timer(int slot) override {
    t_probe::on_timer(slot);
    auto* child = world().create<t_probe>(x, y);
    child->label = "child";
  }
  void on_press() override {
    destroy();
    note(label + ":after-destroy alive=" + std::to_string(alive()));
  }
};

class t_counter : public Entity {
 public:
  int seen_count = -1;
  void on_create() override { seen_count = world().count<t_counter>(); }
};

class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest() : backend(events), world(backend.backend(), images, events, 7) {
    KindRegistry::instance().add<t_probe>("t_probe", "t_box");
    KindRegistry::instance().add<t_maker>("t_maker", "t_box");
    KindRegistry::instance().add<t_counter>("t_counter", "t_box");
    images.set_size("t_box", {20, 20});
    room_a = world.add_room("room_a");
    room_b = world.add_room("room_b");
    world.set_layout(room_b, {{"t_probe", 50, 50}, {"t_counter", 60, 60}});
    g_log = &log;
  }
  ~RuntimeTest() override { g_log = nullptr; }

  t_probe* probe(const std::string& label, double x = 100, double y = 100) {
    auto* p = world.create<t_probe>(x, y);
    p->label = label;
    return p;
  }
  bool logged(const std::string& s) const {
    return std::find(log.begin(), log.end(), s) != log.end();
  }

  EventLog events;
  ImageCatalog images;
  HeadlessBackend backend;
  World world;
  std::vector<std::string> log;
  RoomId room_a = 0, room_b = 0;
};

TEST_F(RuntimeTest, TimerSetToKFiresKFramesLaterOnce) {
  auto* p = probe("p");
  p->set_timer(2, 3);
  std::vector<std::uint64_t> fired;
  for (int i = 0; i < 8; ++i) {
    log.clear();
    world.run_frame();
    if (logged("p:timer2")) fired.push_back(world.frame());
  }
  EXPECT_EQ(fired, (std::vector<std::uint64_t>{3}));
  p->set_timer(0, 0);  // disarmed
  world.run_frame();
  EXPECT_FALSE(p->timer_armed(0));
}

TEST_F(RuntimeTest, PhasesRunInOrderForEveryEntityInCreationOrder) {
  auto* a = probe("a", 10, 10);
  auto* b = probe("b", 10, 10);
  a->set_timer(0, 1);
  b->set_timer(0, 1);
  a->overlap_kind = kind_of<t_probe>();
  a->handles_outside = true;
  a->x = -100;  // wholly off screen, and no longer over b
  b->overlap_kind = kind_of<t_probe>();
  auto* c = probe("c", 10, 10);  // b overlaps c
  world.input().held = true;
  world.input().x = 10;
  world.input().y = 10;
  world.input().set_key(Key::up, true);
  log.clear();
  world.run_frame();
  const std::vector<std::string> expected = {
      "a:timer0", "b:timer0", "a:keyup",   "b:keyup",   "c:keyup", "b:press", "c:press", "a:step",
      "b:step",   "c:step",   "b:overlap", "a:outside", "a:draw",  "b:draw",  "c:draw"};
  EXPECT_EQ(log, expected);
  (void)c;
}

TEST_F(RuntimeTest, EntityCreatedInAPhaseJoinsFromTheNextPhase) {
  auto* m = world.create<t_maker>(100, 100);
  m->label = "m";
  m->set_timer(0, 1);
  log.clear();
  world.run_frame();
  // Created in the timer phase: no timer or key of its own this frame, but it steps and draws.
  EXPECT_TRUE(logged("child:step"));
  EXPECT_TRUE(logged("child:draw"));
  EXPECT_EQ(world.count<t_probe>(), 1);
}

TEST_F(RuntimeTest, DestroyRunsHandlerAtOnceAndTheDestroyingHandlerRunsOn) {
  auto* m = world.create<t_maker>(100, 100);
  m->label = "m";
  world.input().held = true;
  world.input().x = 100;
  world.input().y = 100;
  log.clear();
  world.run_frame();
  const auto pos_destroy = std::find(log.begin(), log.end(), "m:destroy");
  const auto pos_after = std::find(log.begin(), log.end(), "m:after-destroy alive=0");
  ASSERT_NE(pos_destroy, log.end());
  ASSERT_NE(pos_after, log.end());
  EXPECT_LT(pos_destroy, pos_after);
  EXPECT_FALSE(logged("m:step"));  // skipped by every later phase
  EXPECT_EQ(world.count<t_maker>(), 0);
  EXPECT_TRUE(world.live().empty());  // removed at the end of the frame
}

TEST_F(RuntimeTest, CountIncludesEntityInItsOwnCreationHandler) {
  auto* first = world.create<t_counter>(0, 0);
  auto* second = world.create<t_counter>(0, 0);
  EXPECT_EQ(first->seen_count, 1);
  EXPECT_EQ(second->seen_count, 2);
  first->destroy();
  EXPECT_EQ(world.count<t_counter>(), 1);
}

TEST_F(RuntimeTest, ScreenChangeTakesEffectAfterTheFrameAndLastRequestWins) {
  world.enter_room(room_a);
  auto* keeper = probe("keeper");
  keeper->persistent = true;
  auto* leaver = probe("leaver");
  world.goto_room(room_a);
  world.goto_room(room_b);
  log.clear();
  world.run_frame();
  EXPECT_TRUE(logged("leaver:draw"));      // the rest of the frame ran on the old screen
  EXPECT_FALSE(logged("leaver:destroy"));  // leaving is not a destruction
  EXPECT_EQ(world.room(), room_b);
  EXPECT_EQ(world.count<t_probe>(), 2);  // the keeper and the layout's probe
  EXPECT_EQ(world.nth(kind_of<t_probe>(), 0), keeper);
  ASSERT_NE(world.nth(kind_of<t_counter>(), 0), nullptr);
  // The layout's entities were created in layout order, each counted in its creation.
  EXPECT_EQ(static_cast<t_counter*>(world.nth(kind_of<t_counter>(), 0))->seen_count, 1);
  (void)leaver;
}

TEST_F(RuntimeTest, EnteringAScreenClearsTheEffectsOfTheOldOne) {
  struct Counting : Renderer {
    int clears = 0;
    void begin_frame() override {}
    void draw_image(ImageId, double, double, double, double, double, double) override {}
    void draw_text(std::string_view, Font, Colour, double, double) override {}
    void draw_bar(const Bar&) override {}
    void add_effect(const Effect&) override {}
    void clear_effects() override { ++clears; }
    void end_frame() override {}
  } renderer;
  Backend b = backend.backend();
  b.renderer = &renderer;
  World w(b, images, events, 1);
  const RoomId room = w.add_room("room_x");
  w.run_frame();
  EXPECT_EQ(renderer.clears, 0);
  w.goto_room(room);
  w.run_frame();
  EXPECT_EQ(renderer.clears, 1);
}

TEST_F(RuntimeTest, PressReachesEveryEntityUnderThePointerIncludingInvisible) {
  auto* a = probe("a", 100, 100);
  auto* b = probe("b", 105, 105);
  auto* far = probe("far", 300, 300);
  b->alpha = 0;
  world.input() = {};
  world.input().x = 104;
  world.input().y = 104;
  world.input().held = true;
  log.clear();
  world.run_frame();
  EXPECT_TRUE(logged("a:press"));
  EXPECT_TRUE(logged("b:press"));
  EXPECT_FALSE(logged("far:press"));
  world.input().held = false;
  log.clear();
  world.run_frame();
  EXPECT_FALSE(logged("a:press"));
  (void)a, (void)far;
}

TEST_F(RuntimeTest, ScaleWidensTheExtent) {
  auto* p = probe("p", 100, 100);
  EXPECT_FALSE(p->contains(115, 100));
  p->xscale = p->yscale = 2;
  EXPECT_TRUE(p->contains(115, 100));
  EXPECT_DOUBLE_EQ(p->width(), 40);
}

TEST_F(RuntimeTest, MovementAppliesSpeedEveryFrame) {
  auto* p = probe("p", 100, 100);
  p->vspeed = -1;
  world.run_frame();
  world.run_frame();
  EXPECT_DOUBLE_EQ(p->y, 98);
}

TEST_F(RuntimeTest, EndGameIsRecordedOnce) {
  world.end_game();
  world.end_game();
  EXPECT_TRUE(world.ended());
  int ends = 0;
  for (const auto& e : events.events()) ends += e.type == "end";
  EXPECT_EQ(ends, 1);
}

TEST(EventLogTest, IdenticalEventsInConsecutiveFramesFold) {
  EventLog log;
  for (std::uint64_t f = 1; f <= 3; ++f) {
    log.set_frame(f);
    log.record("service", "ads.remove_banner");
    log.record("volume", {}, {0.1});
  }
  log.set_frame(5);  // a gap starts a new run
  log.record("service", "ads.remove_banner");
  log.record("sound", "sound_ok");
  log.record("sound", "sound_ok");  // same frame: two plays, two events
  ASSERT_EQ(log.events().size(), 5u);
  EXPECT_EQ(log.events()[0].count, 3u);
  EXPECT_EQ(log.events()[1].count, 3u);
  EXPECT_EQ(log.events()[2].frame, 5u);
  EXPECT_EQ(log.events()[3].count, 1u);
}

TEST(NumberTextTest, WholeNumbersBareOthersWithTwoDecimals) {
  const std::pair<double, const char*> cases[] = {
      {2, "2"},      {0.7, "0.70"},    {1.5, "1.50"},
      {0, "0"},      {-59, "-59"},     {1000, "1000"},
      {0.6, "0.60"}, {-0.25, "-0.25"}, {41357913579, "41357913579"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(number_text(value), text) << value;
}

TEST(RngTest, DrawsStayInRangeAndWholeDrawEndsAreHalfAsLikely) {
  Rng rng(42);
  int ends = 0, middle = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double d = rng.draw(5);
    ASSERT_GE(d, 0);
    ASSERT_LT(d, 5);
    const double w = rng.whole(5);
    ASSERT_EQ(w, std::floor(w));
    ends += (w == 0 || w == 5);
    middle += (w == 2);
  }
  EXPECT_NEAR(ends / double(n), 0.2, 0.005);  // 1/10 each for 0 and 5
  EXPECT_NEAR(middle / double(n), 0.2, 0.005);
  Rng a(9), b(9);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.next(), b.next());
}

TEST(BarTest, AmountIsClampedAndColourBlended) {
  Bar bar;
  bar.colour_0 = colours::black;
  bar.colour_100 = colours::blue;
  bar.amount = 150;
  EXPECT_DOUBLE_EQ(bar_fill_share(bar), 1);
  EXPECT_EQ(bar_fill_colour(bar), colours::blue);
  bar.amount = -5;
  EXPECT_DOUBLE_EQ(bar_fill_share(bar), 0);
  EXPECT_EQ(bar_fill_colour(bar), colours::black);
  bar.amount = 50;
  EXPECT_EQ(bar_fill_colour(bar), (Colour{0, 0, 128}));
}

TEST(ImageCatalogTest, RootTagSizeReadsCommonAttributeForms) {
  test::TempDir dir;
  const std::pair<const char*, ImageSize> cases[] = {
      {"<svg xmlns='x' width='32' height='44'>", {32, 44}},
      {"<?xml version='1.0'?>\n<svg stroke-width=\"3\" height = \"7.5\"\n width=\"12\">",
       {12, 7.5}},
      {"<svg viewBox='0 0 10 10'>", {0, 0}},
      {"not an image", {0, 0}},
  };
  for (const auto& [text, size] : cases) {
    test::write_file(dir.path() / "i.svg", text);
    const ImageSize got = read_svg_size(dir.path() / "i.svg");
    EXPECT_EQ(got.w, size.w) << text;
    EXPECT_EQ(got.h, size.h) << text;
  }
}

TEST(ImageCatalogTest, SizesComeFromTheSvgFiles) {
  ImageCatalog images(default_asset_dir() / "images");
  const ImageId human = images.id("s_human_1_100");
  EXPECT_TRUE(images.has_file(human));
  EXPECT_GT(images.size(human).w, 0);
  EXPECT_GT(images.size(human).h, 0);
  EXPECT_FALSE(images.has_file(images.id("s_no_such_image")));
  EXPECT_EQ(images.size(images.id("s_no_such_image")).w, 0);
}

}  // namespace
}  // namespace virus
