#pragma once
// The desktop window and what is drawn in it: 600 x 800 logical pixels, letterboxed and drawn
// at the screen's own pixel density, with SVG images, fontconfig text and particle effects. A
// frame that draws exactly what the last one drew is not drawn again.
//
// With a graphics card the scene is a target texture of the window's renderer. Without one the
// scene is a surface of our own drawn by SDL's software renderer: the parts that changed are
// copied to the window's surface and only those are sent to the screen, and particles are
// blended straight into its pixels.
#include <SDL.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/sdl/draw/damage.h"
#include "backends/sdl/draw/particles.h"
#include "backends/sdl/draw/rotation_cache.h"
#include "backends/sdl/draw/sdl_images.h"
#include "backends/sdl/draw/sdl_text.h"
#include "engine/interfaces.h"
#include "engine/recording.h"
#include "presentation/draw_list.h"

namespace virus {

class SdlRenderer final : public DrawListRenderer {
 public:
  explicit SdlRenderer(ImageCatalog& images);
  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // Starts what opening needs and takes long on threads of their own, before SDL's video is up:
  // the typeface lookup and the named images (in that order) at a window's usual density.
  void start_loading(const std::vector<std::string>& first_images);
  // An image rasterised at w x h before the art was read, to take as the named image's at a
  // window's usual density.
  void adopt_early_image(const std::string& name, int w, int h, std::future<SDL_Surface*> surface) {
    images_.adopt_prefetched(catalog_.id(name), 1, w, h, std::move(surface));
  }
  // The images a screen opening now may draw later (its entities' corpses, pickups, ...),
  // rasterised on threads of their own at the window's density, so that the frame that first
  // draws one takes it ready.
  void prepare_later(const std::vector<std::string>& names);
  // Opens the window, its renderer and the font (SDL's video must be initialised); false with
  // `error` when there is no window.
  bool open(std::string& error);
  // Frees the window and everything drawn with it (before SDL's video is shut down).
  void close();
  bool is_open() const { return renderer_ != nullptr; }
  SDL_Renderer* sdl() const { return renderer_; }
  SDL_Window* window() const { return window_; }
  // The SDL render driver in use ("opengl", "software", ...).
  std::string name() const;
  // A point of the window (as SDL_GetMouseState gives it) in logical pixels.
  SDL_FPoint window_to_logical(int x, int y) const;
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
  // Draws an image straight into a surface of the software scene (the scene or its base
  // layer), within `clip_`; false when it must be left to SDL's renderer instead.
  bool draw_image_on(SDL_Surface* into, const DrawnImage& d, float k);
  // Blends (or, `cover`, copies) `src` with its top left at (x, y) of `into`, within `clip_`,
  // at opacity `mod`.
  void blit_on(SDL_Surface* into, SDL_Surface* src, int x, int y, Uint8 mod, bool cover);
  // Pixels per logical pixel an image is rasterised at when drawn in units of `k`; 0 when the
  // command shows nothing.
  float pixel_scale(const DrawnImage& d, float k) const;
  // Rasterises the frame's new images together before drawing it.
  void prepare_images();
  void draw_text_cmd(const DrawnText& t, float k);
  void draw_bar_cmd(const Bar& b, float k);
  void draw_particles(EffectLayer layer, const SDL_Rect* area);
  // The software scene: a surface the size of the scene and a renderer drawing into it, made
  // again when the size changes (with everything drawn for the old one).
  bool make_canvas(int w, int h);
  void free_canvas();
  // Where the scene lies in the window's pixels, and how many of those per logical pixel.
  SDL_Rect scene_in_window() const;
  // Copies the changed parts of the software scene (all of it when `all`) to the window.
  void present_canvas(bool all);
  static int convert_pointer(void* self, SDL_Event* ev);

  ImageCatalog& catalog_;
  std::future<std::string> font_file_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* scene_ = nullptr;
  // Without a graphics card: the scene's surface (renderer_ draws into it), the changed parts
  // to send to the window, and the scene as it was when a dialog went over it.
  bool on_surface_ = false;
  SDL_Surface* canvas_ = nullptr;
  std::vector<SDL_Rect> changed_;
  bool changed_all_ = true;
  SDL_Surface* frozen_ = nullptr;
  SDL_Surface* base_surface_ = nullptr;  // the base layer, in the scene's format
  // Memory the first frame writes, readied on another thread while the frame is drawn: the
  // base layer's surface made, and the window's pixels faulted in.
  std::future<SDL_Surface*> spare_;
  void take_spare();
  const SDL_Rect* clip_ = nullptr;  // of the part being drawn; nullptr: all of it
  std::string font_path_;
  int scene_w_ = 0, scene_h_ = 0;
  int scene_x_ = 0, scene_y_ = 0;  // where the scene lies in the output, in its pixels
  int out_w_ = kScreenWidth, out_h_ = kScreenHeight;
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
