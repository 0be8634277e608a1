#include "backends/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "presentation/sound_synth.h"
#include "services/touch_target.h"

// The page's side of each call lives in web/page.js (Module.page); these only hand over.
// clang-format off
EM_JS(void, page_begin, (int all), { Module.page.begin(all); });
EM_JS(void, page_end, (), { Module.page.end(); });
// An image's id names it for good (the catalogue is built from the art's table in one order):
// its name is read once, not on every frame that draws it.
EM_JS(void, page_image, (int id, const char* name, double x, double y, double w, double h,
                         double alpha, double angle, int flip_x, int flip_y), {
  const names = Module.imageNames || (Module.imageNames = []);
  let n = names[id];
  if (n === undefined) n = names[id] = UTF8ToString(name);
  Module.page.image(n, x, y, w, h, alpha, angle, flip_x, flip_y);
});
EM_JS(void, page_text, (const char* text, int size, int r, int g, int b, double x, double y), {
  Module.page.text(UTF8ToString(text), size, r, g, b, x, y);
});
EM_JS(void, page_rect, (double x, double y, double w, double h, int r, int g, int b), {
  Module.page.rect(x, y, w, h, r, g, b);
});
EM_JS(void, page_particle, (int shape, double x, double y, double w, double h, double alpha,
                            int r, int g, int b), {
  Module.page.particle(shape, x, y, w, h, alpha, r, g, b);
});
EM_JS(void, page_add_sound, (const char* name, const float* samples, int count, int rate), {
  Module.page.addSound(UTF8ToString(name), HEAPF32.subarray(samples >> 2, (samples >> 2) + count),
                       rate);
});
EM_JS(void, page_play, (const char* name), { Module.page.play(UTF8ToString(name)); });
EM_JS(void, page_volume, (double volume), { Module.page.volume(volume); });
EM_JS(void, page_stop_all, (), { Module.page.stopAll(); });
EM_JS(void, page_open, (const char* url), { Module.page.openLink(UTF8ToString(url)); });
EM_JS(void, page_board_post, (const char* board, double score, int name_id), {
  Module.page.boardPost(UTF8ToString(board), score, name_id);
});
// A press the game takes: the page shows it under the finger.
EM_JS(void, page_pressed, (double x, double y), { Module.page.pressed(x, y); });
EM_JS(void, page_shape, (int shape, int w, int h, const float* alpha), {
  Module.page.shape(shape, w, h, HEAPF32.subarray(alpha >> 2, (alpha >> 2) + w * h));
});
// Resolves with the answer: yes 1 / no 0; a number, or NaN when cancelled; 0 for a message.
EM_ASYNC_JS(double, page_dialog,
            (const char* kind, const char* text, double default_answer, const char* extra), {
  return await Module.page.dialog(UTF8ToString(kind), UTF8ToString(text), default_answer,
                                  UTF8ToString(extra));
});
// clang-format on

namespace virus {

namespace {

constexpr double kW = kScreenWidth;
constexpr double kH = kScreenHeight;

}  // namespace

WebBackend::WebBackend(ImageCatalog& images, const std::filesystem::path& data_dir)
    : catalog_(images), leaderboard_(data_dir / "leaderboard.ini") {
  poster_.share([](std::string_view, std::string_view board, double value,
                   int name_id) { page_board_post(std::string(board).c_str(), value, name_id); },
                [this] { return name_id_ ? name_id_() : 1; });
  for (ParticleShape s : {ParticleShape::dot, ParticleShape::ring, ParticleShape::streak}) {
    const int w = particle_shape_width(s), h = particle_shape_height(s);
    std::vector<float> alpha(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        alpha[static_cast<size_t>(y * w + x)] = particle_shape_alpha(
            s, (float(x) + 0.5f) / float(w) * 2 - 1, (float(y) + 0.5f) / float(h) * 2 - 1);
    page_shape(static_cast<int>(s), w, h, alpha.data());
  }
}

void WebBackend::prepare_sounds() {
  // The page plays the very sounds the desktop synthesises, at Web Audio's usual rate.
  constexpr int kRate = 44100;
  for (const char* name : {"sound_ok", "sound_bonus", "sound_spread", "sound_scream"}) {
    const auto samples = synthesise_sound(name, kRate);
    page_add_sound(name, samples.data(), static_cast<int>(samples.size()), kRate);
  }
}

// --- Input. ---

void WebBackend::pointer(int type, double x, double y, double target) {
  // Whole logical pixels, as the desktop's mouse events give them.
  pointer_x_ = std::floor(x);
  pointer_y_ = std::floor(y);
  if (type == 1) {
    touch_target_ = target;
    latch_.down();
  }
  if (type == 2) latch_.up();
}

void WebBackend::feed(World& world) {
  Input& input = world.input();
  input.x = pointer_x_;
  input.y = pointer_y_;
  input.held = latch_.next_frame();
  for (Key k : kAllKeys) input.set_key(k, keys_[static_cast<int>(k)]);
  if (!input.held) {
    was_held_ = false;
    return;
  }
  // A mouse (target 0) is never moved, only asked whether it pressed something.
  const TouchPoint p = touch_target(world, input.x, input.y, touch_target_);
  input.x = p.x;
  input.y = p.y;
  if (!was_held_ && p.hits && !scripted_) page_pressed(input.x, input.y);
  was_held_ = true;
}

void WebBackend::release_input() {
  waited_ = true;
  latch_.reset(false);
}

// --- Renderer. ---

void WebBackend::begin_frame() {
  cmds_.clear();
  particles_.step();
}

void WebBackend::add_effect(const Effect& effect) {
  particles_.add(effect);
}

void WebBackend::paint(const DrawCmd& c) const {
  switch (c.type) {
    case DrawCmd::Type::image: {
      const DrawnImage& d = c.image;
      if (d.alpha <= 0 || d.xscale == 0 || d.yscale == 0 || !catalog_.has_file(d.image)) return;
      const ImageSize size = catalog_.size(d.image);
      const double w = size.w * std::fabs(d.xscale), h = size.h * std::fabs(d.yscale);
      if (w <= 0 || h <= 0) return;
      page_image(d.image, catalog_.name(d.image).c_str(), d.x, d.y, w, h,
                 std::clamp(d.alpha, 0.0, 1.0), d.angle, d.xscale < 0, d.yscale < 0);
      return;
    }
    case DrawCmd::Type::text: {
      const DrawnText& t = c.text;
      page_text(t.text.c_str(), font_pixel_size(t.font, t.size), t.colour.r, t.colour.g, t.colour.b,
                t.x, t.y);
      return;
    }
    case DrawCmd::Type::bar: {
      const Bar& b = c.bar;
      if (b.show_back) page_rect(b.x, b.y, b.w, b.h, b.back.r, b.back.g, b.back.b);
      const double share = bar_fill_share(b);
      if (share > 0) {
        const Colour fc = bar_fill_colour(b);
        const double fw = b.w * share;
        page_rect(b.fill_from_right ? b.x + b.w - fw : b.x, b.y, fw, b.h, fc.r, fc.g, fc.b);
      }
      if (b.show_border) {
        // One logical pixel; the page keeps it at least one screen pixel.
        const double t = 1;
        page_rect(b.x, b.y, b.w, t, 0, 0, 0);
        page_rect(b.x, b.y + b.h - t, b.w, t, 0, 0, 0);
        page_rect(b.x, b.y, t, b.h, 0, 0, 0);
        page_rect(b.x + b.w - t, b.y, t, b.h, 0, 0, 0);
      }
      return;
    }
  }
}

void WebBackend::paint_particles(EffectLayer layer) const {
  particles_.for_each_sprite(layer, [](const ParticleSprite& p) {
    page_particle(static_cast<int>(p.shape), p.x, p.y, p.w, p.h, p.alpha, p.colour.r, p.colour.g,
                  p.colour.b);
  });
}

bool WebBackend::present() {
  // An idle screen draws the same frame again: keep what is shown and spare the work. The frame
  // after the last particle died is still painted, or that particle would stay on screen.
  const bool same = !dirty_ && particles_.empty() && !particles_shown_ && cmds_ == shown_cmds_;
  particles_shown_ = !particles_.empty();
  if (same) return false;
  // After a resize or a newly loaded image the page paints everything; otherwise only what
  // changed.
  page_begin(dirty_ ? 1 : 0);
  dirty_ = false;
  shown_cmds_ = cmds_;
  // Effects below the entities lie over the screen's backdrop (the leading images that cover
  // the whole screen) and under everything else.
  bool below = false;
  for (const DrawCmd& c : cmds_) {
    if (!below) {
      const ImageSize s = catalog_.size(c.image.image);
      const bool backdrop = c.type == DrawCmd::Type::image &&
                            s.w * std::fabs(c.image.xscale) >= kW &&
                            s.h * std::fabs(c.image.yscale) >= kH;
      if (!backdrop) {
        paint_particles(EffectLayer::below);
        below = true;
      }
    }
    paint(c);
  }
  if (!below) paint_particles(EffectLayer::below);
  paint_particles(EffectLayer::above);
  page_end();
  return true;
}

// --- Audio. ---

void WebBackend::play(std::string_view sound) {
  page_play(std::string(sound).c_str());
}

void WebBackend::set_volume(double volume) {
  page_volume(volume);
}

void WebBackend::stop_all() {
  page_stop_all();
}

// --- Dialogs. ---

std::optional<DialogAnswer> WebBackend::take_answer() {
  if (answers_.empty()) return std::nullopt;
  DialogAnswer a = answers_.front();
  answers_.pop_front();
  return a;
}

bool WebBackend::ask_yes_no(std::string_view question, const QuestionWording& wording) {
  bool yes = false;
  if (scripted_) {
    const auto a = take_answer();
    yes = a && a->kind == DialogAnswer::Kind::yes;
  } else {
    // The page takes the line under the question and the two answers as one tab-separated text.
    const std::string extra = std::string(wording.detail) + '\t' + std::string(wording.yes) + '\t' +
                              std::string(wording.no);
    if (before_wait_) before_wait_();
    yes = page_dialog("yes_no", std::string(question).c_str(), 0, extra.c_str()) == 1;
    release_input();
  }
  return yes;
}

std::optional<double> WebBackend::ask_integer(std::string_view prompt, double default_answer) {
  std::optional<double> result;
  if (scripted_) {
    const auto a = take_answer();
    if (a && a->kind == DialogAnswer::Kind::number) result = a->number;
  } else {
    if (before_wait_) before_wait_();
    const double v = page_dialog("integer", std::string(prompt).c_str(), default_answer, "");
    if (!std::isnan(v)) result = v;
    release_input();
  }
  return result;
}

void WebBackend::message(std::string_view text) {
  if (scripted_) {
    take_answer();
  } else {
    if (before_wait_) before_wait_();
    page_dialog("message", std::string(text).c_str(), 0, "");
    release_input();
  }
}

// --- Outside services. ---

void WebBackend::start(std::string_view) {}

void WebBackend::add_banner(std::string_view, int /*size_code*/, double, double) {
  // The house banner that size code 1 stands for is drawn by the game itself, in the player's
  // language, as on the desktop.
}

void WebBackend::remove_banner() {}

bool WebBackend::is_logged_in() {
  return leaderboard_.logged_in();
}

void WebBackend::login() {
  leaderboard_.login();
}

bool WebBackend::is_available() {
  return leaderboard_.logged_in();
}

// The page sends the shared board's post in the background (and keeps it queued while the
// server is away) when a server is set.
void WebBackend::post_score(std::string_view board_id, double value) {
  poster_.post(board_id, value);
}

void WebBackend::logout() {
  leaderboard_.logout();
}

void WebBackend::set_service_available(bool available) {
  leaderboard_.force_logged_in(available);
}

std::string WebBackend::leaderboard_json() const {
  nlohmann::json boards = nlohmann::json::array();
  const std::pair<const char*, const std::string&> sections[] = {
      {"Kills", board_ids_[0]}, {"Honor", board_ids_[1]}, {"Achievements", board_ids_[2]}};
  for (const auto& [title, id] : sections) {
    nlohmann::json rows = nlohmann::json::array();
    for (const ScoreEntry& e : leaderboard_.board(id))
      rows.push_back({{"value", number_text(e.value)}, {"date", e.date}});
    boards.push_back({{"title", title}, {"rows", rows}});
  }
  return nlohmann::json{{"player", leaderboard_.logged_in() ? leaderboard_.player() : ""},
                        {"boards", boards}}
      .dump();
}

void WebBackend::show() {
  if (scripted_) return;
  if (before_wait_) before_wait_();
  page_dialog("leaderboard", leaderboard_json().c_str(), 0, "");
  release_input();
}

void WebBackend::open(std::string_view url) {
  // Only web addresses open, each in a new tab; a scripted run opens nothing.
  const std::string u(url);
  const bool web = u.rfind("https://", 0) == 0 || u.rfind("http://", 0) == 0;
  if (web && !scripted_) page_open(u.c_str());
}

}  // namespace virus
