#pragma once
// The desktop backend: an SDL2 window of 600 x 800 logical pixels, letterboxed and drawn at the
// screen's own pixel density, with SVG images, fontconfig text, synthesised sound, particle
// effects, the game's modal dialogs and the local outside services. It records into the event
// log and the draw record exactly what the headless backend records, so a dump made in the
// window reads like one made headless.
#include <SDL.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/interfaces.h"
#include "platform/recording.h"
#include "platform/sdl/local_leaderboard.h"
#include "platform/sdl/particles.h"
#include "platform/sdl/sdl_images.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/sdl_text.h"
#include "platform/world.h"

namespace virus {

struct SdlOptions {
  std::filesystem::path data_dir;  // leaderboard.ini lives here, beside the save
  // A scenario drives the run: dialogs take their answers from the queue (none queued: cancel),
  // the leaderboard view does not wait for a press, links are not opened.
  bool scripted = false;
  // Where each dialog shown in a scripted run is also written as PNG (empty: nowhere).
  std::filesystem::path dialog_shots;
};

class SdlBackend final : public Renderer,
                         public Audio,
                         public Dialogs,
                         public AdService,
                         public LeaderboardService,
                         public Browser,
                         public ScriptControl {
 public:
  SdlBackend(EventLog& events, ImageCatalog& images, SdlOptions options);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Opens the window, renderer, font and audio device; false (with `error`) without a window.
  bool open(std::string& error);
  Backend backend() { return {this, this, this, this, this, this}; }

  // Between frames: handles the window's events and, when `input` is given, moves the pointer,
  // the button and the keys from mouse, touch and keyboard. False once the window was closed.
  bool poll(Input* input);
  bool closed() const { return closed_; }
  // Sleeps until the next frame is due at `fps` (without busy waiting); returns the rate
  // measured over the last second.
  double pace(int fps);
  bool audio_open() const { return sound_.is_open(); }
  // The SDL render driver in use ("opengl", "software", ...).
  std::string renderer_name() const;
  // Called once, right after the first frame reached the screen.
  std::function<void()> on_first_present;
  // Called with every dialog's answer (for recording what the player does).
  std::function<void(const DialogAnswer&)> on_dialog_answer;
  LocalLeaderboard& local_leaderboard() { return leaderboard_; }

  // Renderer.
  void begin_frame() override;
  void draw_image(ImageId image, double x, double y, double alpha, double angle, double xscale,
                  double yscale) override;
  void draw_text(std::string_view text, Font font, Colour colour, double x, double y) override;
  void draw_bar(const Bar& bar) override;
  void add_effect(const Effect& effect) override;
  void end_frame() override;

  // Audio.
  void play(std::string_view sound) override;
  void set_volume(double volume) override;
  void stop_all() override;

  // Dialogs: modal, drawn over the frozen last frame; no frame runs while one is open.
  using Dialogs::ask_yes_no;
  bool ask_yes_no(std::string_view question, const QuestionWording& wording) override;
  std::optional<double> ask_integer(std::string_view prompt, double default_answer) override;
  void message(std::string_view text) override;

  // Outside services, all local.
  void start(std::string_view ad_unit_id) override;
  void add_banner(std::string_view ad_unit_id, int size_code, double x, double y) override;
  void remove_banner() override;
  bool is_logged_in() override;
  void login() override;
  bool is_available() override;
  void post_score(std::string_view board_id, double value) override;
  void show() override;
  void logout() override;
  void open(std::string_view url) override;

  // ScriptControl.
  void queue_answer(DialogAnswer answer) override { answers_.push_back(answer); }
  void set_service_available(bool available) override;
  bool screenshot(const std::filesystem::path& file) override;
  const DrawRecord& record() const override { return record_; }

 private:
  struct DrawCmd {
    enum class Type { image, text, bar } type;
    DrawnImage image;
    DrawnText text;
    Bar bar;
    bool operator==(const DrawCmd& o) const;
  };
  struct Button {
    SDL_FRect rect;
    std::string label;
    int id;
    bool primary;
  };

  void update_density();
  void render_scene(const std::vector<DrawCmd>& cmds);
  void present_scene();
  void draw_cmd(const DrawCmd& c, float k);
  void draw_text_at(const TextTexture& t, float x, float y, float k);
  // Logical-coordinate drawing for dialogs and the leaderboard view.
  void fill_rounded(SDL_FRect r, float radius, SDL_Color c);
  void draw_panel(SDL_FRect r);
  void draw_button(const Button& b, bool hot);
  void draw_label(std::string_view text, int size, SDL_Color c, float x, float y, bool bold = false,
                  float centre_width = -1);
  std::vector<std::string> wrap(std::string_view text, int size, float width);
  // Runs a modal loop: `draw` paints the dialog over the frozen frame, `handle` takes each
  // event and returns true when the dialog is done. Returns false when the window was closed.
  bool modal(const std::function<void()>& draw,
             const std::function<bool(const SDL_Event&)>& handle);
  // Draws the frozen frame, dimmed, with `draw` over it; writes it to `shot` when given.
  void present_modal(const std::function<void()>& draw,
                     const std::filesystem::path* shot = nullptr);
  void after_modal();
  // In a scripted run: shows the dialog once (and writes it out where asked).
  void show_scripted(const char* kind, const std::function<void()>& draw);
  std::optional<DialogAnswer> take_answer();
  void service(std::string name, std::vector<EventArg> args = {});
  void answered(const DialogAnswer& a) {
    if (on_dialog_answer) on_dialog_answer(a);
  }

  EventLog& events_;
  ImageCatalog& catalog_;
  SdlOptions options_;
  DrawRecord record_;
  std::deque<DialogAnswer> answers_;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* scene_ = nullptr;
  int scene_w_ = 0, scene_h_ = 0;
  float density_ = 1;  // scene pixels per logical pixel
  bool video_ = false;
  bool closed_ = false;
  bool dirty_ = true;  // the scene must be drawn again even if the frame drew the same
  bool presented_ = false;
  bool resync_input_ = false;
  int dialog_count_ = 0;

  ImageCache images_;
  TextCache text_;
  SoundBank sound_;
  Particles particles_;
  LocalLeaderboard leaderboard_;

  std::vector<DrawCmd> cmds_, last_cmds_;
  bool in_frame_ = false;
  bool below_drawn_ = false;

  bool banner_ = false, last_banner_ = false;

  bool particles_shown_ = false;  // the last presented frame had particles
  double banner_x_ = 0, banner_y_ = 0;
  ImageId banner_image_ = kNoImage;

  Uint64 next_frame_ = 0;
  int paced_fps_ = 0;
  Uint64 rate_start_ = 0;
  int rate_frames_ = 0;
  double measured_ = 0;
};

}  // namespace virus
