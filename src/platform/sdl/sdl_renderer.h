#pragma once
// The desktop window and what is drawn in it: 600 x 800 logical pixels, letterboxed and drawn
// at the screen's own pixel density, with SVG images, fontconfig text and particle effects. A
// frame that draws exactly what the last one drew is not drawn again.
#include <SDL.h>

#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/draw_list.h"
#include "platform/interfaces.h"
#include "platform/recording.h"
#include "platform/sdl/damage.h"
#include "platform/sdl/particles.h"
#include "platform/sdl/rotation_cache.h"
#include "platform/sdl/sdl_images.h"
#include "platform/sdl/sdl_text.h"

namespace virus {

class SdlRenderer final : public DrawListRenderer {
 public:
  explicit SdlRenderer(ImageCatalog& images);
  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // Starts what opening needs and takes long on threads of their own, before SDL's video is up:
  // the typeface lookup and the named images at a window's usual density.
  void start_loading(std::initializer_list<const char*> first_images);
  // Opens the window, its renderer and the font (SDL's video must be initialised); false with
  // `error` when there is no window.
  bool open(std::string& error);
  // Frees the window and everything drawn with it (before SDL's video is shut down).
  void close();
  bool is_open() const { return renderer_ != nullptr; }
  SDL_Renderer* sdl() const { return renderer_; }
  // The SDL render driver in use ("opengl", "software", ...).
  std::string name() const;
  TextCache& text() { return text_; }
  size_t particle_count() const { return particles_.size(); }

  // Called once, right after the first frame reached the screen.
  std::function<void()> on_first_present;

  // Renderer.
  void begin_frame() override;
  void add_effect(const Effect& effect) override;
  void clear_effects() override { particles_.clear(); }
  void end_frame() override;

  // The window changed size or density, or its content was lost: draw the next frame afresh.
  void resized();
  void invalidate() { dirty_ = true; }
  // Off: every changed frame draws the whole scene, and turned images are turned on every
  // copy. What is kept to spare the work must look the same as this plain way.
  void set_partial_redraw(bool on) { partial_ = on; }
  void set_turn_cache(bool on) { turn_cache_ = on; }

  // Writes the last frame, at scene resolution, as PNG.
  bool screenshot(const std::filesystem::path& file);
  // Shows the frozen last frame dimmed with `overlay` drawn over it in logical coordinates;
  // writes the whole output, letterbox included, to `shot` when given.
  void present_over(const std::function<void()>& overlay,
                    const std::filesystem::path* shot = nullptr);
  // Draws a rendered line at (x, y) in units of `k` pixels.
  void draw_line(const TextTexture& t, float x, float y, float k);

 private:
  // Where a command stands in the last frame's list, to find its unchanged twin.
  static size_t hash(const DrawCmd& c);

  void update_density();
  // Draws the whole scene.
  void render_scene(const std::vector<DrawCmd>& cmds);
  // Draws only where this frame differs from the last; the whole scene when most of it does.
  void render_changes();
  // False when the changes are best drawn as a whole scene.
  bool mark_changes(Damage& damage);
  // Draws the commands (those within `area` when given, clipped to it) over the screen colour.
  void draw_scene(const std::vector<DrawCmd>& cmds, const SDL_Rect* area);
  bool is_backdrop(const DrawCmd& c) const;
  // The screen colour with the leading backdrops drawn over it, kept as one opaque layer while
  // they stay the same; the number of commands it stands for.
  size_t prepare_base(const std::vector<DrawCmd>& cmds);
  // The scene pixels a command may touch.
  SDL_Rect bounds(const DrawCmd& c);
  SDL_Rect logical_rect(double x, double y, double w, double h) const;
  void note_particles();
  void present_scene();
  void draw_cmd(const DrawCmd& c, float k);
  void draw_image_cmd(const DrawnImage& d, float k);
  // Pixels per logical pixel an image is rasterised at when drawn in units of `k`; 0 when the
  // command shows nothing.
  float pixel_scale(const DrawnImage& d, float k) const;
  // Rasterises the frame's new images together before drawing it.
  void prepare_images();
  void draw_text_cmd(const DrawnText& t, float k);
  void draw_bar_cmd(const Bar& b, float k);

  ImageCatalog& catalog_;
  std::future<std::string> font_file_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* scene_ = nullptr;
  int scene_w_ = 0, scene_h_ = 0;
  bool letterboxed_ = true;  // the scene leaves bars of the output uncovered
  float density_ = 1;        // scene pixels per logical pixel
  bool dirty_ = true;        // the scene must be drawn again even if the frame drew the same
  bool presented_ = false;
  bool in_frame_ = false;

  ImageCache images_;
  TextCache text_;
  Particles particles_;
  bool particles_shown_ = false;  // the last presented frame had particles

  std::vector<DrawCmd> last_cmds_;
  std::vector<SDL_Rect> bounds_, last_bounds_;  // of cmds_ and last_cmds_, when drawn in part
  std::vector<SDL_Rect> particle_rects_, last_particle_rects_;
  std::unordered_map<size_t, std::vector<int>> last_by_hash_;
  bool partial_ = true;
  bool turn_cache_ = true;
  RotationCache rotations_;
  std::vector<std::pair<ImageId, float>> wanted_;
  SDL_Texture* base_ = nullptr;
  std::vector<DrawCmd> base_cmds_;
  size_t base_count_ = 0;  // of the commands being drawn
};

}  // namespace virus
