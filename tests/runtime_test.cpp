// The frame rules of the runtime, on a bare world with probe kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "engine/world.h"
#include "presentation/art.h"
#include "support/test_world.h"

namespace virus {
namespace {

// Null outside a RuntimeTest. The fixture points it at its own log in its constructor and clears
// it in its destructor, so probes in other tests note nothing.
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
  // Runs the base first, so the maker's own timer entry stands in the log before anything its
  // child does. The child is born in the timer phase, which lets a test see which later phases it
  // joins in the same frame.
  void on_timer(int slot) override {
    t_probe::on_timer(slot);
    auto* child = world().create<t_probe>(x, y);
    child->label = "child";
  }
  // Replaces the base's handler without calling it, so no ":press" entry appears. destroy() runs
  // on_destroy at once, so ":destroy" is logged before the line below it. The object must stay
  // readable until this handler returns, since label and alive() are used after the call.
  void on_press() override {
    destroy();
    note(label + ":after-destroy alive=" + std::to_string(alive()));
  }
};

class t_counter : public Entity {
 public:
  // Starts at -1, which no count can give, so a creation handler that did not run shows up in a
  // test.
  int seen_count = -1;
  void on_create() override { seen_count = world().count<t_counter>(); }
};

// Does, in its per-frame update of a chosen frame, whatever a test gives it.
class t_actor : public t_probe {
 public:
  // Frames are numbered from 1 in these tests: an actor made before the first run_frame() with
  // at_frame 1 acts in that first frame. With the default 0, or with no act, it just logs its
  // step.
  std::uint64_t at_frame = 0;
  std::function<void(t_actor&)> act;
  void on_step() override {
    t_probe::on_step();
    if (world().frame() == at_frame && act) act(*this);
  }
};

// In its first drawing creates a probe and moves itself to the front.
class t_draw_maker : public t_probe {
 public:
  void on_draw(Renderer& r) override {
    t_probe::on_draw(r);
    // Drawing repeats in each frame, so without this guard another "late" probe would be made in
    // each one.
    if (made) return;
    made = true;
    world().create<t_probe>(x, y)->label = "late";
    set_depth(-100);
  }
  bool made = false;
};

// Only the base's handlers: no phase but timers, movement and drawing has it.
class t_plain : public Entity {};

// Its update follows one field of its own: it runs only after creation and after a change.
class t_follower : public Entity {
 public:
  // Puts the kind on updates by request: on_step runs after creation and after a change of a
  // StepInput, not in every frame.
  static constexpr bool kStepWhenAsked = true;
  // Bound to its owner, so an assignment can ask for that entity's update. Assigning the value it
  // already holds asks for nothing.
  StepInput level{this};
  int steps = 0;
  double seen = -1;
  void on_timer(int) override { level = 7; }
  void on_step() override {
    note("follower:step");
    ++steps;
    seen = level;
  }
};

// The handler set is worked out at compile time from what a kind overrides, its bases included.
// t_counter overrides on_create alone and comes out as 0, so creation takes no bit. t_follower
// overrides on_timer as well, yet has step_asked alone, so timers take no bit either.
static_assert(handlers_of<t_probe>() == handler::all);
static_assert(handlers_of<t_maker>() == handler::all);  // through its base
static_assert(handlers_of<t_counter>() == 0);
static_assert(handlers_of<t_follower>() == handler::step_asked);

class RuntimeTest : public ::testing::Test {
 protected:
  // The last argument of the world, 7, is fixed, so a run of a test can be repeated.
  RuntimeTest() : backend(events), world(backend.backend(), images, events, 7) {
    KindRegistry::instance().add<t_probe>("t_probe", "t_box");
    KindRegistry::instance().add<t_maker>("t_maker", "t_box");
    KindRegistry::instance().add<t_counter>("t_counter", "t_box");
    KindRegistry::instance().add<t_actor>("t_actor", "t_box");
    KindRegistry::instance().add<t_draw_maker>("t_draw_maker", "t_box");
    KindRegistry::instance().add<t_plain>("t_plain", "t_box");
    KindRegistry::instance().add<t_follower>("t_follower", "t_box");
    // Distances in the tests rest on this size. A box of 20 reaches 10 to each side of its
    // position, so a pointer at 104 is over probes at 100 and 105, while 115 is outside a box at
    // 100 until the scale is doubled.
    images.set_size("t_box", {20, 20});
    room_a = world.add_room("room_a");
    room_b = world.add_room("room_b");
    // A list of kind name and position, created in this order when the room is entered. The screen
    // change test counts on finding exactly one t_probe and one t_counter here.
    world.set_layout(room_b, {{"t_probe", 50, 50}, {"t_counter", 60, 60}});
    g_log = &log;
  }
  // Runs before the members are destroyed. The log goes before the world, being declared after it,
  // so a note made while the world is torn down must not find a pointer to it.
  ~RuntimeTest() override { g_log = nullptr; }

  // The world owns the entity and the pointer is borrowed. After destroy() it may be used only
  // until the entity is swept, which the end of a frame does.
  t_probe* probe(const std::string& label, double x = 100, double y = 100) {
    auto* p = world.create<t_probe>(x, y);
    p->label = label;
    return p;
  }
  t_actor* actor(const std::string& label, std::uint64_t at_frame,
                 std::function<void(t_actor&)> act) {
    auto* a = world.create<t_actor>(100, 100);
    a->label = label;
    a->at_frame = at_frame;
    a->act = std::move(act);
    return a;
  }
  bool logged(const std::string& s) const {
    return std::find(log.begin(), log.end(), s) != log.end();
  }
  // The entries of the log that end in `suffix`, e.g. ":draw", of one frame.
  std::vector<std::string> frame_log(const std::string& suffix) {
    // Drops whatever was logged before and moves the world on by one frame, so two calls in a row
    // show two consecutive frames.
    log.clear();
    world.run_frame();
    std::vector<std::string> out;
    for (const auto& l : log)
      if (l.size() >= suffix.size() &&
          l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0)
        out.push_back(l);
    return out;
  }

  // The order of declaration matters: members are built in this order and destroyed in reverse.
  // The backend takes the events, and the world takes the backend, the images and the events, so
  // it must come after all three.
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
    // Emptied before each frame, so a hit below belongs to the frame just run. A timer set to 3
    // before frame 1 thus gives the single entry 3, and a second firing would add another.
    log.clear();
    world.run_frame();
    if (logged("p:timer2")) fired.push_back(world.frame());
  }
  EXPECT_EQ(fired, (std::vector<std::uint64_t>{3}));
  p->set_timer(0, 0);  // disarmed
  world.run_frame();
  EXPECT_FALSE(p->timer_armed(0));
}

TEST_F(RuntimeTest, TimersFireInCreationAndSlotOrderHoweverTheyWereArmed) {
  // `late` is older than `early` but arms its timer only in frame 3, for frame 5; `early` armed
  // its own for frame 5 before the first frame.
  auto* late = actor("late", 3, [](t_actor& a) {
    // Slot 2 is armed before slot 1 on purpose: both are due in frame 3 + 2 = 5, where slot 1 must
    // still fire first. "early" is due in frame 5 too and was armed sooner, but is the younger
    // entity and fires last.
    a.set_timer(2, 2);
    a.set_timer(1, 2);
  });
  auto* early = probe("early");
  early->set_timer(0, 5);
  auto* moved = probe("moved");
  moved->set_timer(0, 2);
  moved->set_timer(0, 4);  // re-armed: fires at 4 only
  auto* off = probe("off");
  off->set_timer(0, 2);
  off->set_timer(0, 0);
  auto* slow = probe("slow");
  slow->set_timer(3, 1500);  // longer than the timers' ring
  std::vector<std::pair<std::uint64_t, std::string>> fired;
  for (int i = 0; i < 1600; ++i) {
    log.clear();
    world.run_frame();
    for (const auto& l : log)
      if (l.find(":timer") != std::string::npos) fired.emplace_back(world.frame(), l);
  }
  const std::vector<std::pair<std::uint64_t, std::string>> expected = {{4, "moved:timer0"},
                                                                       {5, "late:timer1"},
                                                                       {5, "late:timer2"},
                                                                       {5, "early:timer0"},
                                                                       {1500, "slow:timer3"}};
  EXPECT_EQ(fired, expected);
  (void)late, (void)off;
}

TEST_F(RuntimeTest, TimersArmedNewestFirstStillFireInCreationOrder) {
  std::vector<t_probe*> ps;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    ps.push_back(probe("p" + std::to_string(i)));
    expected.push_back("p" + std::to_string(i) + ":timer0");
  }
  // Arms from the last created to the first, the reverse of the order expected. The timers are due
  // in the second frame, so the plain run_frame() below passes the first and frame_log() catches
  // the firing.
  for (auto it = ps.rbegin(); it != ps.rend(); ++it) (*it)->set_timer(0, 2);
  world.run_frame();
  EXPECT_EQ(frame_log(":timer0"), expected);
}

TEST_F(RuntimeTest, EntityDestroyedByAnEarlierOneIsSkippedAndItsTimersNeverFire) {
  t_probe* victim = nullptr;
  // Takes victim by reference because the pointer is still null here. The killer has to be created
  // first, since updates run in creation order and the victim must be gone before its own turn in
  // frame 1.
  actor("killer", 1, [&](t_actor&) { victim->destroy(); });
  victim = probe("victim");
  victim->set_timer(0, 3);
  log.clear();
  for (int i = 0; i < 5; ++i) world.run_frame();
  EXPECT_TRUE(logged("victim:destroy"));
  // Both sides must agree for each entry: a line starts with "victim:" exactly when it is
  // "victim:destroy". A step, a drawing or the timer due in frame 3 would make them differ.
  for (const auto& l : log) EXPECT_EQ(l.rfind("victim:", 0) == 0, l == "victim:destroy") << l;
  world.sweep();  // frees it; its stale timer must not be touched
  world.run_frame();
}

TEST_F(RuntimeTest, DrawOrderFollowsDepthThenCreationOrder) {
  auto* a = probe("a");
  auto* b = probe("b");
  b->set_depth(5);
  auto* c = probe("c");
  auto* d = probe("d");
  d->set_depth(-5);
  using V = std::vector<std::string>;
  // Greater depth is drawn first, so the smallest ends up in front: b at 5, then a and c at 0 in
  // creation order, then d at -5.
  EXPECT_EQ(frame_log(":draw"), (V{"b:draw", "a:draw", "c:draw", "d:draw"}));
  c->set_depth(10);
  EXPECT_EQ(frame_log(":draw"), (V{"c:draw", "b:draw", "a:draw", "d:draw"}));
  c->set_depth(0);  // back among equals: creation order again
  a->set_depth(0);
  EXPECT_EQ(frame_log(":draw"), (V{"b:draw", "a:draw", "c:draw", "d:draw"}));
  // Created and re-depthed while drawing: both show from the next frame on.
  world.create<t_draw_maker>(100, 100)->label = "m";
  EXPECT_EQ(frame_log(":draw"), (V{"b:draw", "a:draw", "c:draw", "m:draw", "d:draw"}));
  // The maker's change to depth -100 puts it after d at -5. The probe it made has depth 0 and is
  // the youngest there, so it follows c.
  EXPECT_EQ(frame_log(":draw"), (V{"b:draw", "a:draw", "c:draw", "late:draw", "d:draw", "m:draw"}));
}

TEST_F(RuntimeTest, EntityCreatedInAnyPhaseJoinsFromTheNextOne) {
  // Made in the update phase: no update of its own this frame, but it overlaps, is tested
  // for lying outside and is drawn.
  actor("maker", 1, [](t_actor& a) {
    // One position serves two tests: it is off the screen for the outside handler and right on the
    // t_plain target for the overlap. Both have to be asked for, through handles_outside and
    // overlap_kind.
    auto* child = a.world().create<t_probe>(-100, -100);
    child->label = "child";
    child->handles_outside = true;
    child->overlap_kind = kind_of<t_plain>();
  });
  auto* target = world.create<t_plain>(-100, -100);
  log.clear();
  world.run_frame();
  EXPECT_FALSE(logged("child:step"));
  EXPECT_TRUE(logged("child:overlap"));
  EXPECT_TRUE(logged("child:outside"));
  EXPECT_TRUE(logged("child:draw"));
  (void)target;
}

TEST_F(RuntimeTest, SpeedSetAnywhereMovesFromThatFrameOnAndZeroStops) {
  auto* plain = world.create<t_plain>(100, 100);  // no handler of its own
  actor("pusher", 1, [&](t_actor&) { plain->hspeed = 2; });
  actor("stopper", 3, [&](t_actor&) { plain->hspeed = 0; });
  actor("again", 5, [&](t_actor&) { plain->vspeed -= 1; });
  std::vector<double> xs, ys;
  for (int i = 0; i < 6; ++i) {
    world.run_frame();
    xs.push_back(plain->x);
    ys.push_back(plain->y);
  }
  // Movement comes after the update phase, so a speed set in an update counts in the same frame.
  // From 100, hspeed 2 gives 102 in frame 1 and 104 in frame 2, and the stop in frame 3 already
  // holds x at 104. vspeed -1 from frame 5 gives y 99, then 98.
  EXPECT_EQ(xs, (std::vector<double>{102, 104, 104, 104, 104, 104}));
  EXPECT_EQ(ys, (std::vector<double>{100, 100, 100, 100, 99, 98}));
}

TEST_F(RuntimeTest, UpdateWhenAskedRunsAfterCreationAndEachChangeOnly) {
  auto* f = world.create<t_follower>(10, 10);
  EXPECT_EQ(f->steps, 0);  // not before the frame's update phase
  world.run_frame();
  EXPECT_EQ(f->steps, 1);
  world.run_frame();
  f->level = 0;  // no change: nothing to do
  world.run_frame();
  EXPECT_EQ(f->steps, 1);

  f->level = 3, f->level += 1;  // changed twice between frames: one update
  world.run_frame();
  EXPECT_EQ(f->steps, 2);
  EXPECT_EQ(f->seen, 4);

  // Changed by its timer, an earlier phase: seen in the same frame.
  f->set_timer(0, 1);
  world.run_frame();
  EXPECT_EQ(f->steps, 3);
  EXPECT_EQ(f->seen, 7);

  // Changed in the update phase itself: seen in the next frame.
  actor("late", world.frame() + 1, [&](t_actor&) { f->level = 8; });
  world.run_frame();
  EXPECT_EQ(f->steps, 3);
  world.run_frame();
  EXPECT_EQ(f->steps, 4);
  EXPECT_EQ(f->seen, 8);

  // Leaves a request for an update pending on an entity that is then destroyed. From here on f
  // must not be read, so the log is checked instead.
  f->level = 9;
  f->destroy();
  log.clear();
  world.run_frame();                      // the frame may free it
  EXPECT_FALSE(logged("follower:step"));  // destroyed before its update
}

TEST_F(RuntimeTest, KindWithoutItsOwnDrawingShowsItsImageUnlessHidden) {
  auto* shown = world.create<t_plain>(30, 40);
  shown->alpha = 0.5;
  world.create<t_plain>(50, 60)->visible = false;
  world.run_frame();
  ASSERT_EQ(backend.images().size(), 1u);
  EXPECT_EQ(backend.images()[0].image, images.id("t_box"));
  EXPECT_EQ(backend.images()[0].x, 30);
  EXPECT_EQ(backend.images()[0].alpha, 0.5);
}

TEST_F(RuntimeTest, KindFromAPlainFactoryTakesPartInEveryPhase) {
  // The factory returns a plain Entity pointer, so the registry cannot tell from the type which
  // handlers the kind overrides. Such a kind must be offered all phases. Overlap and outside are
  // missing from the expected log because the probe sets neither overlap_kind nor handles_outside.
  const KindId id = KindRegistry::instance().add(
      "t_factory_probe",
      [] {
        auto p = std::make_unique<t_probe>();
        p->label = "f";
        return std::unique_ptr<Entity>(std::move(p));
      },
      "t_box");
  world.create(id, 10, 10);
  world.input().held = true;
  world.input().x = world.input().y = 10;
  world.input().set_key(Key::one, true);
  log.clear();
  world.run_frame();
  EXPECT_EQ(log, (std::vector<std::string>{"f:key1", "f:press", "f:step", "f:draw"}));
}

TEST_F(RuntimeTest, PhasesRunInOrderForEveryEntityInCreationOrder) {
  auto* a = probe("a", 10, 10);
  auto* b = probe("b", 10, 10);
  a->set_timer(0, 1);
  b->set_timer(0, 1);
  a->overlap_kind = kind_of<t_probe>();
  a->handles_outside = true;
  // Moved before the frame runs, so a also lies away from the pointer at 10, 10 and gets no press.
  // c is pressed but logs no overlap, although b lies on it, because it names no overlap_kind.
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
  // Counts the child alone. The maker derives from t_probe but is registered as a kind of its own,
  // so counting by kind leaves it out.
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
  // Both requests wait for the end of the frame, and the second replaces the first. enter_room()
  // above, in contrast, acts at once.
  world.goto_room(room_a);
  world.goto_room(room_b);
  log.clear();
  world.run_frame();
  EXPECT_TRUE(logged("leaver:draw"));      // the rest of the frame ran on the old screen
  EXPECT_FALSE(logged("leaver:destroy"));  // leaving is not a destruction
  EXPECT_EQ(world.room(), room_b);
  EXPECT_EQ(world.count<t_probe>(), 2);  // the keeper and the layout's probe
  // The keeper comes first because it is older than the probe made from the layout. The leaver was
  // neither persistent nor destroyed: it went with its room, without its destroy handler.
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
    void draw_text(std::string_view, Font, Colour, double, double, TextSize) override {}
    void draw_bar(const Bar&) override {}
    void add_effect(const Effect&) override {}
    void clear_effects() override { ++clears; }
    void end_frame() override {}
  } renderer;
  // A copy, so replacing the renderer leaves the fixture's backend as it was. The second world
  // still shares the fixture's images and events.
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
  // Drawing and pressing are separate: an alpha of 0 makes the probe invisible but does not take
  // it out of reach of the pointer.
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
  // The two events alternate, so neither is next to its own repeat in the log. Folding has to look
  // for the latest identical event, not just the last entry. Three frames give two entries with
  // count 3, and frame 5 adds three more, which makes the five expected.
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

// Many events a frame (more than a few alike), repeats within a frame and gaps: the log must
// fold exactly as "identical to the latest such event, which was last seen the frame before".
TEST(EventLogTest, FoldMatchesTheRuleOverLongMixedRuns) {
  // Fourteen events that differ in type, name, arguments, text or success, so a comparison that
  // leaves out a field is likely to be caught. Entries 0 and 6 have equal contents, both "sound"
  // and "a" without arguments, and must fold together.
  const std::vector<Event> pool = [] {
    std::vector<Event> out;
    for (int i = 0; i < 14; ++i) {
      Event e;
      e.type = i % 3 == 0 ? "sound" : i % 3 == 1 ? "volume" : "service";
      e.name = i < 7 ? "a" : "b";
      if (i % 2) e.args = {double(i % 4) / 10};
      if (i == 12) e.args = {std::string("x"), 1.0};
      if (i == 13) e.ok = false, e.text = "disk full";
      out.push_back(e);
    }
    return out;
  }();
  auto same = [](const Event& a, const Event& b) {
    return a.type == b.type && a.name == b.name && a.text == b.text && a.ok == b.ok &&
           a.args == b.args;
  };
  EventLog log;
  std::vector<Event> want;
  Rng rng(3);
  std::uint64_t frame = 0;
  for (int f = 0; f < 3000; ++f) {
    // About one frame in ten skips a number, which breaks the runs that were going on.
    frame += rng.draw(1) < 0.1 ? 2 : 1;
    log.set_frame(frame);
    const int n = static_cast<int>(rng.whole(f % 50 == 0 ? 14 : 3));
    for (int k = 0; k < n; ++k) {
      // whole(13) includes both ends, 0 to 13, which matches the fourteen entries of the pool.
      const Event& e = pool[static_cast<size_t>(rng.whole(13))];
      log.record(e);
      // A plain model of the rule, searching from the newest entry back. A repeat within a frame
      // finds last_frame equal to frame, fails the test below and becomes a new entry. That entry
      // is then the one later repeats are compared with.
      auto latest =
          std::find_if(want.rbegin(), want.rend(), [&](const Event& w) { return same(w, e); });
      if (latest != want.rend() && latest->last_frame + 1 == frame) {
        latest->last_frame = frame;
        ++latest->count;
      } else {
        Event copy = e;
        copy.frame = copy.last_frame = frame;
        want.push_back(copy);
      }
    }
    // Clears both halfway while the frame number runs on. An event seen just before must not be
    // folded into an entry that no longer exists.
    if (f == 1500) log.clear(), want.clear();
  }
  ASSERT_EQ(log.events().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(same(log.events()[i], want[i]));
    EXPECT_EQ(log.events()[i].frame, want[i].frame);
    EXPECT_EQ(log.events()[i].last_frame, want[i].last_frame);
    EXPECT_EQ(log.events()[i].count, want[i].count);
  }
}

TEST(NumberTextTest, WholeNumbersBareOthersWithTwoDecimals) {
  const std::pair<double, const char*> cases[] = {
      {2, "2"},      {0.7, "0.70"},    {1.5, "1.50"},
      {0, "0"},      {-59, "-59"},     {1000, "1000"},
      {0.6, "0.60"}, {-0.25, "-0.25"}, {41357913579, "41357913579"}};
  // The last case does not fit in 32 bits, so whole numbers must not pass through a plain int on
  // the way to text.
  for (const auto& [value, text] : cases) EXPECT_EQ(number_text(value), text) << value;
}

TEST(NumbersTextTest, RemadeOnlyWhenANumberChangesBitForBit) {
  NumbersText<2> text;
  int made = 0;
  auto get = [&](double a, double b) {
    // The builder runs only when the numbers differ from those of the last call. The comparison is
    // of bits: 0 and -0.0 are equal as doubles, yet the fourth step rebuilds. Only the latest text
    // is kept, so going back to 1 and 2 at the end makes it a fifth time.
    return text.get({a, b}, [&] {
      ++made;
      return number_text(a) + "/" + number_text(b);
    });
  };
  const struct {
    double a, b;
    const char* text;
    int made;
  } steps[] = {{1, 2, "1/2", 1},    {1, 2, "1/2", 1},    {1, 2.5, "1/2.50", 2}, {0, 0, "0/0", 3},
               {-0.0, 0, "0/0", 4}, {-0.0, 0, "0/0", 4}, {1, 2, "1/2", 5}};
  for (const auto& st : steps) {
    EXPECT_EQ(get(st.a, st.b), st.text) << st.a << " " << st.b;
    EXPECT_EQ(made, st.made) << st.a << " " << st.b;
  }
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
  // A whole draw behaves like rounding a draw from 0 up to 5: 0 gets a stretch of 0.5, 5 gets
  // another, and 2 gets a full 1. The two ends together therefore come as often as 2 alone, 1 in
  // 5.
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
  // Halfway between black and blue. The amounts of 150 and -5 above are held to the ends, so the
  // blend never goes beyond either colour.
  EXPECT_EQ(bar_fill_colour(bar), (Colour{0, 0, 128}));
}

TEST(ImageCatalogTest, RootTagSizeReadsCommonAttributeForms) {
  test::TempDir dir;
  // In the second case stroke-width comes before the real width and must not be taken for it;
  // spaces around the equals sign and a line break are allowed too. A viewBox alone gives no size,
  // and text without a root tag gives zeros as well.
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
  ImageCatalog images = test::art_catalog();
  const ImageId human = images.id("s_human_1_100");
  EXPECT_TRUE(images.has_file(human));
  EXPECT_GT(images.size(human).w, 0);
  EXPECT_GT(images.size(human).h, 0);
  // Asking for an unknown name still yields an id that can be queried. It has no file and a width
  // of 0.
  EXPECT_FALSE(images.has_file(images.id("s_no_such_image")));
  EXPECT_EQ(images.size(images.id("s_no_such_image")).w, 0);
}

}  // namespace
}  // namespace virus
