#include "backends/sdl/draw/sdl_renderer.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>

#include "backends/sdl/draw/blend.h"

namespace virus {

namespace {

constexpr float kW = kScreenWidth;
constexpr float kH = kScreenHeight;
// The colour under a screen that draws no backdrop of its own, and around the letterbox.
constexpr SDL_Color kScreenClear{236, 244, 238, 255};
constexpr SDL_Color kLetterbox{24, 32, 28, 255};
// Laid over the frozen scene under a dialog.
constexpr SDL_Color kDialogDim{12, 24, 18, 130};

// True when this machine has no graphics device, so OpenGL could only be emulated on the CPU.
// Told by the device files alone: creating an OpenGL context to ask costs a start-up of its own
// (tens of milliseconds and megabytes).
bool no_graphics_device() {
#ifdef __linux__
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return false;
  return !std::filesystem::exists("/dev/nvidiactl", ec);
#else
  return false;
#endif
}

// The game's logo as the window's icon.
void set_icon(SDL_Window* window, ImageCatalog& catalog) {
  const ImageId logo = catalog.id("s_logo");
  if (!catalog.has_file(logo)) return;
  const ImageSize ls = catalog.size(logo);
  const double f = 64.0 / std::max(1.0, std::max(ls.w, ls.h));
  SDL_RWops* rw = SDL_RWFromFile(catalog.file(logo).string().c_str(), "rb");
  if (!rw) return;
  if (SDL_Surface* icon =
          IMG_LoadSizedSVG_RW(rw, std::max(1, int(ls.w * f)), std::max(1, int(ls.h * f)))) {
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
  }
  SDL_RWclose(rw);
}

size_t mix(size_t h, size_t v) {
  return (h ^ v) * 0x100000001b3ull;
}
size_t mix(size_t h, double v) {
  return mix(h, std::hash<double>()(v));
}
size_t mix(size_t h, Colour c) {
  return mix(h, size_t(c.r) << 16 | size_t(c.g) << 8 | size_t(c.b));
}

bool intersects(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Copies the part `r` of `from` to `to`, moved by (dx, dy), row by row; what was copied, in
// `to`'s pixels. The two share a 32-bit format. (SDL's own copy streams past the cache, and the
// scene is blended over again right after.)
SDL_Rect copy_part(SDL_Surface* from, SDL_Surface* to, SDL_Rect r, int dx, int dy) {
  const SDL_Rect src_all{0, 0, from->w, from->h};
  const SDL_Rect dst_all{-dx, -dy, to->w, to->h};  // `to`, in `from`'s pixels
  if (!SDL_IntersectRect(&r, &src_all, &r) || !SDL_IntersectRect(&r, &dst_all, &r)) return {};
  for (int j = 0; j < r.h; ++j)
    std::memcpy(static_cast<Uint8*>(to->pixels) + (r.y + dy + j) * to->pitch + (r.x + dx) * 4,
                static_cast<const Uint8*>(from->pixels) + (r.y + j) * from->pitch + r.x * 4,
                size_t(r.w) * 4);
  return {r.x + dx, r.y + dy, r.w, r.h};
}

// Calls f(line) for each line of a text (line breaks, with or without a carriage return, start
// a new one; blanks are kept as they stand).
template <class F>
void for_each_line(std::string_view text, F&& f) {
  while (true) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace

size_t SdlRenderer::hash(const DrawCmd& c) {
  size_t h = mix(0xcbf29ce484222325ull, size_t(c.type));
  switch (c.type) {
    case DrawCmd::Type::image:
      h = mix(h, size_t(c.image.image));
      for (double v :
           {c.image.x, c.image.y, c.image.alpha, c.image.angle, c.image.xscale, c.image.yscale})
        h = mix(h, v);
      return h;
    case DrawCmd::Type::text:
      h = mix(mix(mix(h, std::hash<std::string>()(c.text.text)), size_t(c.text.font)),
              size_t(c.text.size));
      return mix(mix(mix(h, c.text.colour), c.text.x), c.text.y);
    case DrawCmd::Type::bar:
      for (double v : {c.bar.amount, c.bar.x, c.bar.y, c.bar.w, c.bar.h}) h = mix(h, v);
      h = mix(mix(mix(h, c.bar.back), c.bar.colour_0), c.bar.colour_100);
      return mix(h, size_t(c.bar.fill_from_right) << 2 | size_t(c.bar.show_back) << 1 |
                        size_t(c.bar.show_border));
  }
  return h;
}

SdlRenderer::SdlRenderer(ImageCatalog& images) : catalog_(images), images_(images) {}

SdlRenderer::~SdlRenderer() {
  close();
}

void SdlRenderer::close() {
  if (on_surface_) SDL_DelEventWatch(convert_pointer, this);
  rotations_.clear();
  images_.clear();
  if (scene_) SDL_DestroyTexture(scene_);
  scene_ = nullptr;
  if (base_) SDL_DestroyTexture(base_);
  base_ = nullptr;
  base_cmds_.clear();
  // Textures of the caches go with the renderer; destroy them first.
  text_.close();
  particles_.release();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  free_canvas();
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (TTF_WasInit()) TTF_Quit();
}

void SdlRenderer::start_loading(const std::vector<std::string>& first_images) {
  if (!font_file_.valid()) font_file_ = std::async(std::launch::async, find_sans_font_file);
  std::vector<ImageId> ids;
  for (const std::string& name : first_images) ids.push_back(catalog_.id(name));
  images_.prefetch(ids, 1);
}

void SdlRenderer::prepare_later(const std::vector<std::string>& names) {
  std::vector<ImageId> ids;
  for (const std::string& name : names) ids.push_back(catalog_.id(name));
  images_.prefetch(ids, density_);
}

bool SdlRenderer::open(std::string& error) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // Without a graphics card OpenGL is emulated on the CPU and costs far more than SDL's own
  // software renderer for a game of this size, so take that one (unless the user chose).
  // Nothing is shown under the offscreen driver: no OpenGL to load there.
  const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool offscreen = driver && std::strcmp(driver, "offscreen") == 0;
  const bool software = !(chosen && *chosen) && (offscreen || no_graphics_device());
  if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  // Looking the typeface up reads fontconfig's caches: done while the window opens.
  if (!font_file_.valid()) font_file_ = std::async(std::launch::async, find_sans_font_file);

  // Portrait 600 x 800, shrunk to fit a smaller screen.
  int w = kScreenWidth, h = kScreenHeight;
  SDL_Rect usable;
  if (!offscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 100 &&
      usable.h < h + 60) {
    const float f = std::min(float(usable.h - 60) / kH, float(usable.w) / kW);
    w = std::max(150, int(kW * f));
    h = std::max(200, int(kH * f));
  }
  window_ = SDL_CreateWindow("Virus", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 150, 200);
  font_path_ = font_file_.get();
  if (software) {
    // The scene is drawn into a surface of our own (made by update_density), so SDL does not
    // turn the pointer's window coordinates into the scene's: done here, for every reader.
    on_surface_ = true;
    SDL_AddEventWatch(convert_pointer, this);
    update_density();
    if (!renderer_) {
      error = SDL_GetError();
      return false;
    }
  } else {
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      error = SDL_GetError();
      return false;
    }
    SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    images_.set_renderer(renderer_);
    rotations_.set_renderer(renderer_);
    particles_.set_renderer(renderer_);
    update_density();
  }
  if (TTF_Init() == 0) text_.open(renderer_, font_path_);
  return true;
}

void SdlRenderer::take_spare() {
  if (!spare_.valid()) return;
  SDL_Surface* spare = spare_.get();
  if (!spare) return;
  if (!base_surface_ && canvas_ && spare->w == canvas_->w && spare->h == canvas_->h)
    base_surface_ = spare;
  else
    SDL_FreeSurface(spare);
}

bool SdlRenderer::make_canvas(int w, int h) {
  take_spare();
  // Everything drawn for the old renderer goes with it.
  if (renderer_) {
    rotations_.clear();
    images_.clear();
    text_.set_renderer(nullptr);
    particles_.release();
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  free_canvas();
  // In the window's own format, so that sending a part of it is a plain copy.
  SDL_Surface* out = SDL_GetWindowSurface(window_);
  const Uint32 format = out && out->format->BytesPerPixel == 4 ? out->format->format
                                                               : Uint32(SDL_PIXELFORMAT_ARGB8888);
  canvas_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
  if (!canvas_) return false;
  SDL_SetSurfaceBlendMode(canvas_, SDL_BLENDMODE_NONE);
  renderer_ = SDL_CreateSoftwareRenderer(canvas_);
  if (!renderer_) return false;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  // Images and turned copies are drawn from surfaces, by our own blend.
  images_.keep_surfaces(true);
  rotations_.keep_surfaces(true);
  images_.set_renderer(renderer_);
  rotations_.set_renderer(renderer_);
  particles_.set_renderer(renderer_);
  text_.set_renderer(renderer_);
  // Fresh pages cost a fault each on first touch, a few milliseconds for a whole scene: taken
  // beside the first frame rather than in it.
  spare_ = std::async(std::launch::async, [out, w, h, format]() -> SDL_Surface* {
    if (out && !SDL_MUSTLOCK(out)) {
      auto* p = static_cast<volatile Uint8*>(out->pixels);
      for (size_t i = 0, n = size_t(out->pitch) * size_t(out->h); i < n; i += 4096) p[i] = 0;
    }
    return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
  });
  return true;
}

void SdlRenderer::free_canvas() {
  take_spare();
  if (frozen_) SDL_FreeSurface(frozen_);
  frozen_ = nullptr;
  if (base_surface_) SDL_FreeSurface(base_surface_);
  base_surface_ = nullptr;
  if (canvas_) SDL_FreeSurface(canvas_);
  canvas_ = nullptr;
}

int SdlRenderer::convert_pointer(void* self, SDL_Event* ev) {
  auto* r = static_cast<SdlRenderer*>(self);
  if (!r->window_) return 1;
  const Uint32 id = SDL_GetWindowID(r->window_);
  auto convert = [r](Sint32& x, Sint32& y) {
    const SDL_FPoint p = r->window_to_logical(x, y);
    x = Sint32(std::floor(p.x));
    y = Sint32(std::floor(p.y));
  };
  if (ev->type == SDL_MOUSEMOTION && ev->motion.windowID == id) {
    convert(ev->motion.x, ev->motion.y);
  } else if ((ev->type == SDL_MOUSEBUTTONDOWN || ev->type == SDL_MOUSEBUTTONUP) &&
             ev->button.windowID == id) {
    convert(ev->button.x, ev->button.y);
  }
  return 1;
}

SDL_FPoint SdlRenderer::window_to_logical(int x, int y) const {
  if (!on_surface_) {
    float lx = 0, ly = 0;
    if (renderer_) SDL_RenderWindowToLogical(renderer_, x, y, &lx, &ly);
    return {lx, ly};
  }
  // Window coordinates to the output's pixels (more of them on a dense screen), then to the
  // scene's logical pixels.
  int ww = out_w_, wh = out_h_;
  if (window_) SDL_GetWindowSize(window_, &ww, &wh);
  const float px = float(x) * float(out_w_) / float(std::max(1, ww));
  const float py = float(y) * float(out_h_) / float(std::max(1, wh));
  return {(px - float(scene_x_)) / density_, (py - float(scene_y_)) / density_};
}

void SdlRenderer::resized() {
  update_density();
  dirty_ = true;
}

// The scene is drawn at the output's own pixel density: as many pixels per logical pixel as
// the letterboxed window gives, so images and text stay sharp on dense screens.
void SdlRenderer::update_density() {
  take_spare();  // it may be touching the window's pixels
  int ow = kScreenWidth, oh = kScreenHeight;
  if (!on_surface_) {
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  } else if (SDL_Surface* out = SDL_GetWindowSurface(window_)) {
    ow = out->w;
    oh = out->h;
  }
  const float d = std::max(0.25f, std::min(float(ow) / kW, float(oh) / kH));
  const int sw = std::max(1, int(std::lround(kW * d)));
  const int sh = std::max(1, int(std::lround(kH * d)));
  letterboxed_ = sw != ow || sh != oh;
  out_w_ = ow;
  out_h_ = oh;
  scene_x_ = std::max(0, (ow - sw) / 2);
  scene_y_ = std::max(0, (oh - sh) / 2);
  const bool kept = on_surface_ ? canvas_ && canvas_->w == sw && canvas_->h == sh
                                : scene_ && sw == scene_w_ && sh == scene_h_;
  if (kept) return;
  if (base_) SDL_DestroyTexture(base_);
  base_ = nullptr;
  if (base_surface_) SDL_FreeSurface(base_surface_);
  base_surface_ = nullptr;
  base_cmds_.clear();
  if (on_surface_) {
    if (!make_canvas(sw, sh)) return;
  } else {
    if (scene_) SDL_DestroyTexture(scene_);
    scene_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw, sh);
    // The scene is opaque everywhere: shown by a plain copy rather than blended over the
    // letterbox, which costs the software renderer a blend of every pixel of every frame.
    if (scene_) SDL_SetTextureBlendMode(scene_, SDL_BLENDMODE_NONE);
  }
  scene_w_ = sw;
  scene_h_ = sh;
  if (std::fabs(d - density_) > 1e-4f) {
    rotations_.clear();
    images_.clear();
  }
  density_ = d;
  text_.set_density(d);
  dirty_ = true;
}

std::string SdlRenderer::name() const {
  SDL_RendererInfo info;
  return renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && info.name ? info.name : "";
}

// --- The frame. ---

void SdlRenderer::begin_frame() {
  cmds_.clear();
  particles_.step();
  in_frame_ = true;
}

void SdlRenderer::add_effect(const Effect& effect) {
  particles_.add(effect);
}

void SdlRenderer::end_frame() {
  in_frame_ = false;
  if (!renderer_) return;
  if (frozen_) {
    SDL_FreeSurface(frozen_);  // the dialog it stood under is gone
    frozen_ = nullptr;
  }
  // An idle screen draws the same frame again: keep what is on screen and spare the work. The
  // frame after the last particle died must still be drawn, or that particle stays on screen.
  const bool same = !dirty_ && particles_.empty() && !particles_shown_ && cmds_ == last_cmds_;
  particles_shown_ = !particles_.empty();
  if (!same) {
    prepare_images();
    render_changes();
    present_scene();
    images_.end_frame();
  }
  std::swap(cmds_, last_cmds_);
  std::swap(bounds_, last_bounds_);
  std::swap(particle_rects_, last_particle_rects_);
  cmds_.clear();
}

// --- Drawing the scene. ---

void SdlRenderer::draw_line(const TextTexture& t, float x, float y, float k) {
  if (!t.texture) return;
  const SDL_FRect dst{x * k, y * k, t.w * k, t.h * k};
  SDL_RenderCopyF(renderer_, t.texture, nullptr, &dst);
}

float SdlRenderer::pixel_scale(const DrawnImage& d, float k) const {
  if (d.alpha <= 0 || d.xscale == 0 || d.yscale == 0) return 0;
  const ImageSize size = catalog_.size(d.image);
  if (size.w <= 0 || size.h <= 0) return 0;
  return float(std::max(std::fabs(d.xscale), std::fabs(d.yscale))) * k;
}

void SdlRenderer::prepare_images() {
  wanted_.clear();
  for (const DrawCmd& c : cmds_)
    if (c.type == DrawCmd::Type::image)
      if (const float s = pixel_scale(c.image, density_); s > 0)
        wanted_.push_back({c.image.image, s});
  images_.prepare(wanted_);
}

void SdlRenderer::blit_on(SDL_Surface* into, SDL_Surface* src, int x, int y, Uint8 mod,
                          bool cover) {
  SDL_Rect r{x, y, src->w, src->h};
  const SDL_Rect whole{0, 0, into->w, into->h};
  if (!SDL_IntersectRect(&r, &whole, &r)) return;
  if (clip_ && !SDL_IntersectRect(&r, clip_, &r)) return;
  if (into == canvas_) SDL_RenderFlush(renderer_);  // what is queued lies under this
  if (src->format->format != SDL_PIXELFORMAT_ARGB8888 || into->format->BytesPerPixel != 4) {
    SDL_Rect from{r.x - x, r.y - y, r.w, r.h};
    SDL_SetClipRect(into, nullptr);  // `r` is clipped already
    SDL_SetSurfaceAlphaMod(src, mod);
    SDL_BlitSurface(src, &from, into, &r);
    return;
  }
  for (int j = 0; j < r.h; ++j) {
    auto* to =
        reinterpret_cast<Uint32*>(static_cast<Uint8*>(into->pixels) + (r.y + j) * into->pitch) +
        r.x;
    const auto* from = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) +
                                                       (r.y - y + j) * src->pitch) +
                       (r.x - x);
    if (cover)
      std::memcpy(to, from, size_t(r.w) * 4);
    else
      blend_pixels(to, from, r.w, mod);
  }
}

bool SdlRenderer::draw_image_on(SDL_Surface* into, const DrawnImage& d, float k) {
  const float scale = pixel_scale(d, k);
  if (scale <= 0) return true;
  const ImageSize size = catalog_.size(d.image);
  const float w = float(size.w * std::fabs(d.xscale)), h = float(size.h * std::fabs(d.yscale));
  SDL_Surface* src = images_.surface(d.image, scale);
  if (!src) return true;
  const auto mod = Uint8(std::lround(std::clamp(d.alpha, 0.0, 1.0) * 255));
  // Whole pixels as SDL's software copy takes them: truncated.
  const SDL_FRect dst{float(d.x - w / 2) * k, float(d.y - h / 2) * k, w * k, h * k};
  const int dw = int(dst.w), dh = int(dst.h);
  int flip = SDL_FLIP_NONE;
  if (d.xscale < 0) flip |= SDL_FLIP_HORIZONTAL;
  if (d.yscale < 0) flip |= SDL_FLIP_VERTICAL;
  if (d.angle == 0 && flip == SDL_FLIP_NONE) {
    if (src->w == dw && src->h == dh) {
      blit_on(into, src, int(dst.x), int(dst.y), mod, mod == 255 && images_.opaque(src));
    } else if (dw > 0 && dh > 0) {
      // Stretched smoothly first, then blended, as SDL's renderer does a scaled copy.
      SDL_Surface* tmp = SDL_CreateRGBSurfaceWithFormat(0, dw, dh, 32, src->format->format);
      if (tmp && SDL_SoftStretchLinear(src, nullptr, tmp, nullptr) == 0)
        blit_on(into, tmp, int(dst.x), int(dst.y), mod, false);
      if (tmp) SDL_FreeSurface(tmp);
    }
    return true;
  }
  // Turned or mirrored: the kept copy (SDL turns it on every copy when the cache is off).
  if (!turn_cache_ && into == canvas_) return false;
  SDL_Texture* tex = images_.texture(d.image, scale);
  if (!tex) return true;
  const RotationCache::Turned turned =
      rotations_.get(std::uint64_t(d.image), tex, dw, dh, d.angle, flip);
  if (!turned.surface) return true;  // nothing of it shows
  const float half = float(turned.side) / 2;
  blit_on(into, turned.surface, int(dst.x + dst.w / 2 - half + float(turned.part.x)),
          int(dst.y + dst.h / 2 - half + float(turned.part.y)), mod, false);
  return true;
}

void SdlRenderer::draw_image_cmd(const DrawnImage& d, float k) {
  if (on_surface_ && !SDL_GetRenderTarget(renderer_) && draw_image_on(canvas_, d, k)) return;
  const float scale = pixel_scale(d, k);
  if (scale <= 0) return;
  const ImageSize size = catalog_.size(d.image);
  const float w = float(size.w * std::fabs(d.xscale)), h = float(size.h * std::fabs(d.yscale));
  SDL_Texture* tex = images_.texture(d.image, scale);
  if (!tex) return;
  SDL_SetTextureAlphaMod(tex, Uint8(std::lround(std::clamp(d.alpha, 0.0, 1.0) * 255)));
  const SDL_FRect dst{float(d.x - w / 2) * k, float(d.y - h / 2) * k, w * k, h * k};
  int flip = SDL_FLIP_NONE;
  if (d.xscale < 0) flip |= SDL_FLIP_HORIZONTAL;
  if (d.yscale < 0) flip |= SDL_FLIP_VERTICAL;
  int tw = 0, th = 0;
  SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
  const bool unscaled = tw == int(dst.w) && th == int(dst.h);
  if (d.angle == 0 && flip == SDL_FLIP_NONE) {
    // An opaque image at full opacity covers what lies under it: a plain copy, much cheaper
    // on the software renderer than blending, gives the same pixels (a scaled copy samples
    // differently without blending).
    const bool cover = d.alpha >= 1 && images_.opaque(tex) && unscaled;
    SDL_SetTextureBlendMode(tex, cover ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
    return;
  }
  // The game turns counterclockwise, SDL clockwise. Images that keep turning do so at their own
  // size in whole degrees; anything else (a flip, a stretched stroke at its own angle) is
  // turned by SDL on the copy.
  if (!turn_cache_ || !unscaled || d.angle == 0 || d.angle != std::round(d.angle)) {
    SDL_RenderCopyExF(renderer_, tex, nullptr, &dst, -d.angle, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
    return;
  }
  // Turning on every copy costs the software renderer dearly: draw the kept turned copy.
  const RotationCache::Turned turned =
      rotations_.get(std::uint64_t(d.image), tex, int(dst.w), int(dst.h), d.angle, flip);
  if (!turned.texture) return;
  SDL_SetTextureAlphaMod(turned.texture, Uint8(std::lround(std::clamp(d.alpha, 0.0, 1.0) * 255)));
  const float half = float(turned.side) / 2;
  const SDL_FRect at{dst.x + dst.w / 2 - half + float(turned.part.x),
                     dst.y + dst.h / 2 - half + float(turned.part.y), float(turned.part.w),
                     float(turned.part.h)};
  SDL_RenderCopyF(renderer_, turned.texture, nullptr, &at);
}

void SdlRenderer::draw_text_cmd(const DrawnText& t, float k) {
  // Each line under the one before.
  const float skip = text_.line_skip(t.font, t.size);
  float y = float(t.y);
  for_each_line(t.text, [&](std::string_view line) {
    draw_line(text_.line(line, t.font, t.colour, t.size), float(t.x), y, k);
    y += skip;
  });
}

void SdlRenderer::draw_bar_cmd(const Bar& b, float k) {
  const SDL_FRect whole{float(b.x) * k, float(b.y) * k, float(b.w) * k, float(b.h) * k};
  if (b.show_back) {
    SDL_SetRenderDrawColor(renderer_, b.back.r, b.back.g, b.back.b, 255);
    SDL_RenderFillRectF(renderer_, &whole);
  }
  const float share = float(bar_fill_share(b));
  if (share > 0) {
    const Colour fc = bar_fill_colour(b);
    SDL_FRect fill = whole;
    fill.w = whole.w * share;
    if (b.fill_from_right) fill.x = whole.x + whole.w - fill.w;
    SDL_SetRenderDrawColor(renderer_, fc.r, fc.g, fc.b, 255);
    SDL_RenderFillRectF(renderer_, &fill);
  }
  if (b.show_border) {
    // A thin border: one logical pixel, at least one screen pixel.
    const float t = std::max(1.f, k);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    const SDL_FRect edges[4] = {{whole.x, whole.y, whole.w, t},
                                {whole.x, whole.y + whole.h - t, whole.w, t},
                                {whole.x, whole.y, t, whole.h},
                                {whole.x + whole.w - t, whole.y, t, whole.h}};
    SDL_RenderFillRectsF(renderer_, edges, 4);
  }
}

void SdlRenderer::draw_cmd(const DrawCmd& c, float k) {
  switch (c.type) {
    case DrawCmd::Type::image:
      return draw_image_cmd(c.image, k);
    case DrawCmd::Type::text:
      return draw_text_cmd(c.text, k);
    case DrawCmd::Type::bar:
      return draw_bar_cmd(c.bar, k);
  }
}

bool SdlRenderer::is_backdrop(const DrawCmd& c) const {
  return c.type == DrawCmd::Type::image &&
         catalog_.size(c.image.image).w * std::fabs(c.image.xscale) >= kW &&
         catalog_.size(c.image.image).h * std::fabs(c.image.yscale) >= kH;
}

size_t SdlRenderer::prepare_base(const std::vector<DrawCmd>& cmds) {
  size_t n = 0;
  while (n < cmds.size() && is_backdrop(cmds[n])) ++n;
  if (n == 0) return 0;
  if ((base_ || base_surface_) && base_cmds_.size() == n &&
      std::equal(base_cmds_.begin(), base_cmds_.end(), cmds.begin()))
    return n;
  if (on_surface_) {
    take_spare();
    if (!base_surface_)
      base_surface_ =
          SDL_CreateRGBSurfaceWithFormat(0, scene_w_, scene_h_, 32, canvas_->format->format);
    if (!base_surface_) return 0;
    SDL_SetSurfaceBlendMode(base_surface_, SDL_BLENDMODE_NONE);
    SDL_FillRect(base_surface_, nullptr,
                 SDL_MapRGB(base_surface_->format, kScreenClear.r, kScreenClear.g, kScreenClear.b));
    const SDL_Rect* part = clip_;
    clip_ = nullptr;
    for (size_t i = 0; i < n; ++i) draw_image_on(base_surface_, cmds[i].image, density_);
    clip_ = part;
    base_cmds_.assign(cmds.begin(), cmds.begin() + long(n));
    return n;
  }
  if (!base_)
    base_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                              scene_w_, scene_h_);
  if (!base_) return 0;
  // Drawn exactly as the scene would draw them, so that copying the layer gives the same pixels.
  SDL_Texture* target = SDL_GetRenderTarget(renderer_);
  SDL_SetRenderTarget(renderer_, base_);
  SDL_SetRenderDrawColor(renderer_, kScreenClear.r, kScreenClear.g, kScreenClear.b, 255);
  SDL_RenderClear(renderer_);
  for (size_t i = 0; i < n; ++i) draw_cmd(cmds[i], density_);
  SDL_SetRenderTarget(renderer_, target);
  SDL_SetTextureBlendMode(base_, SDL_BLENDMODE_NONE);
  base_cmds_.assign(cmds.begin(), cmds.begin() + long(n));
  return n;
}

void SdlRenderer::draw_scene(const std::vector<DrawCmd>& cmds, const SDL_Rect* area) {
  if (area) SDL_RenderSetClipRect(renderer_, area);
  clip_ = area;
  size_t first = 0;
  if (base_count_ > 0 && on_surface_) {
    SDL_RenderFlush(renderer_);
    copy_part(base_surface_, canvas_, area ? *area : SDL_Rect{0, 0, scene_w_, scene_h_}, 0, 0);
    first = base_count_;
  } else if (base_count_ > 0) {
    // What the backdrops make of the screen colour, copied as it is.
    SDL_RenderCopy(renderer_, base_, area, area);
    first = base_count_;
  } else if (area) {
    SDL_SetRenderDrawColor(renderer_, kScreenClear.r, kScreenClear.g, kScreenClear.b, 255);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_RenderFillRect(renderer_, area);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  } else {
    SDL_SetRenderDrawColor(renderer_, kScreenClear.r, kScreenClear.g, kScreenClear.b, 255);
    SDL_RenderClear(renderer_);
  }
  const float k = density_;
  // Effects below the entities lie over the screen's backdrop (the leading images that cover
  // the whole screen) and under everything else.
  bool below = false;
  for (size_t i = first; i < cmds.size(); ++i) {
    const DrawCmd& c = cmds[i];
    if (!below && !is_backdrop(c)) {
      draw_particles(EffectLayer::below, area);
      below = true;
    }
    if (area && !intersects(bounds_[i], *area)) continue;
    draw_cmd(c, k);
  }
  if (!below) draw_particles(EffectLayer::below, area);
  draw_particles(EffectLayer::above, area);
  if (area) SDL_RenderSetClipRect(renderer_, nullptr);
  clip_ = nullptr;
}

void SdlRenderer::draw_particles(EffectLayer layer, const SDL_Rect* area) {
  if (!on_surface_ || SDL_GetRenderTarget(renderer_)) return particles_.draw(layer, density_);
  // Into the scene's pixels, after what is queued to be drawn under them.
  SDL_RenderFlush(renderer_);
  const SDL_Rect all{0, 0, scene_w_, scene_h_};
  particles_.draw_on(canvas_, area ? *area : all, layer, density_);
}

void SdlRenderer::render_scene(const std::vector<DrawCmd>& cmds) {
  changed_all_ = true;
  base_count_ = prepare_base(cmds);
  SDL_SetRenderTarget(renderer_, scene_);
  draw_scene(cmds, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  dirty_ = false;
}

SDL_Rect SdlRenderer::logical_rect(double x, double y, double w, double h) const {
  // Rounded outwards, with a margin for smoothing at the edges.
  const double k = density_, pad = 2 + std::ceil(k);
  const int x0 = int(std::floor(x * k - pad)), y0 = int(std::floor(y * k - pad));
  const int x1 = int(std::ceil((x + w) * k + pad)), y1 = int(std::ceil((y + h) * k + pad));
  return {x0, y0, x1 - x0, y1 - y0};
}

SDL_Rect SdlRenderer::bounds(const DrawCmd& c) {
  switch (c.type) {
    case DrawCmd::Type::image: {
      const DrawnImage& d = c.image;
      const ImageSize size = catalog_.size(d.image);
      const double w = size.w * std::fabs(d.xscale), h = size.h * std::fabs(d.yscale);
      if (d.angle == 0) return logical_rect(d.x - w / 2, d.y - h / 2, w, h);
      // Turned: anywhere within the circle through its corners (the kept copy's square).
      const double r = std::sqrt(w * w + h * h) / 2 + 3;
      return logical_rect(d.x - r, d.y - r, 2 * r, 2 * r);
    }
    case DrawCmd::Type::text: {
      const DrawnText& t = c.text;
      double w = 0, h = 0;
      const double skip = text_.line_skip(t.font, t.size);
      for_each_line(t.text, [&](std::string_view line) {
        const TextTexture tt = text_.line(line, t.font, t.colour, t.size);
        w = std::max(w, double(tt.w));
        h = std::max(h + double(tt.h), h + skip);
      });
      return logical_rect(t.x, t.y, w, h);
    }
    case DrawCmd::Type::bar:
      return logical_rect(c.bar.x, c.bar.y, c.bar.w, c.bar.h);
  }
  return {};
}

void SdlRenderer::note_particles() {
  particle_rects_.clear();
  particles_.for_each_sprite([&](const ParticleSprite& p) {
    particle_rects_.push_back(logical_rect(p.x - p.w / 2, p.y - p.h / 2, p.w, p.h));
  });
}

bool SdlRenderer::mark_changes(Damage& damage) {
  // Commands drawn the same as last frame, in the same order among themselves, leave their
  // pixels as they are; every other command's pixels, now and before, are drawn again.
  last_by_hash_.clear();
  for (size_t i = 0; i < last_cmds_.size(); ++i)
    last_by_hash_[hash(last_cmds_[i])].push_back(int(i));
  std::vector<char> used(last_cmds_.size(), 0);
  int last_matched = -1;
  for (size_t j = 0; j < cmds_.size(); ++j) {
    int in_order = -1, any = -1;
    if (auto it = last_by_hash_.find(hash(cmds_[j])); it != last_by_hash_.end())
      for (int i : it->second) {
        if (used[size_t(i)] || !(last_cmds_[size_t(i)] == cmds_[j])) continue;
        if (any < 0) any = i;
        if (i > last_matched) {
          in_order = i;
          break;
        }
      }
    if (in_order >= 0) {
      used[size_t(in_order)] = 1;
      last_matched = in_order;
      continue;
    }
    if (any >= 0) used[size_t(any)] = 1;
    damage.add(bounds_[j]);
  }
  for (size_t i = 0; i < last_cmds_.size(); ++i)
    if (!used[i]) damage.add(last_bounds_[i]);
  for (const SDL_Rect& r : particle_rects_) damage.add(r);
  for (const SDL_Rect& r : last_particle_rects_) damage.add(r);
  return damage.share() < 0.5;
}

void SdlRenderer::render_changes() {
  bounds_.clear();
  for (const DrawCmd& c : cmds_) bounds_.push_back(bounds(c));
  note_particles();
  Damage damage(scene_w_, scene_h_);
  const bool in_part =
      partial_ && !dirty_ && last_bounds_.size() == last_cmds_.size() && mark_changes(damage);
  if (!in_part) return render_scene(cmds_);
  base_count_ = prepare_base(cmds_);
  SDL_SetRenderTarget(renderer_, scene_);
  changed_ = damage.rects();
  changed_all_ = false;
  for (const SDL_Rect& r : changed_) draw_scene(cmds_, &r);
  SDL_SetRenderTarget(renderer_, nullptr);
}

void SdlRenderer::present_canvas(bool all) {
  take_spare();
  SDL_RenderFlush(renderer_);
  SDL_Surface* out = SDL_GetWindowSurface(window_);
  if (!out || !canvas_) return;
  if (all) {
    if (letterboxed_)
      SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, kLetterbox.r, kLetterbox.g, kLetterbox.b));
    SDL_Rect at{scene_x_, scene_y_, canvas_->w, canvas_->h};
    SDL_BlitSurface(canvas_, nullptr, out, &at);
    SDL_UpdateWindowSurface(window_);
    return;
  }
  std::vector<SDL_Rect> sent;
  const bool same_format = canvas_->format->format == out->format->format;
  for (const SDL_Rect& r : changed_) {
    SDL_Rect to{scene_x_ + r.x, scene_y_ + r.y, r.w, r.h};
    if (same_format) {
      to = copy_part(canvas_, out, r, scene_x_, scene_y_);
    } else {
      SDL_Rect from = r;
      SDL_BlitSurface(canvas_, &from, out, &to);  // `to` becomes what was copied
    }
    if (to.w > 0 && to.h > 0) sent.push_back(to);
  }
  if (!sent.empty()) SDL_UpdateWindowSurfaceRects(window_, sent.data(), int(sent.size()));
}

void SdlRenderer::present_scene() {
  if (on_surface_) {
    present_canvas(changed_all_);
  } else {
    SDL_SetRenderTarget(renderer_, nullptr);
    if (letterboxed_) {
      SDL_SetRenderDrawColor(renderer_, kLetterbox.r, kLetterbox.g, kLetterbox.b, 255);
      SDL_RenderClear(renderer_);
    }
    const SDL_FRect all{0, 0, kW, kH};
    SDL_RenderCopyF(renderer_, scene_, nullptr, &all);
    SDL_RenderPresent(renderer_);
  }
  if (!presented_) {
    presented_ = true;
    images_.drop_prefetched();    // guessed for a density this window does not have
    set_icon(window_, catalog_);  // after the first frame, which does not wait for it
    if (on_first_present) on_first_present();
  }
}

namespace {

// Writes a surface as an opaque PNG (a window's surface may leave its alpha unset).
bool save_opaque_png(SDL_Surface* from, const std::filesystem::path& file) {
  SDL_Surface* s = SDL_ConvertSurfaceFormat(from, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!s) return false;
  for (int y = 0; y < s->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x) row[x] |= 0xff000000u;
  }
  const bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace

bool SdlRenderer::screenshot(const std::filesystem::path& file) {
  if (!renderer_ || !(scene_ || canvas_)) return false;
  if (dirty_ && !in_frame_) render_scene(last_cmds_);
  if (on_surface_) {
    SDL_RenderFlush(renderer_);
    return save_opaque_png(canvas_, file);
  }
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormat(0, scene_w_, scene_h_, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  SDL_SetRenderTarget(renderer_, scene_);
  const int rc =
      SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch);
  SDL_SetRenderTarget(renderer_, nullptr);
  const bool ok = rc == 0 && IMG_SavePNG(s, file.string().c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

void SdlRenderer::present_over(const std::function<void()>& overlay,
                               const std::filesystem::path* shot) {
  if (!renderer_) return;
  if (on_surface_) {
    // The dialog is drawn over the scene's own surface: keep the scene as it stood, to draw
    // each dialog frame over it afresh.
    if (!frozen_) {
      if (dirty_) render_scene(last_cmds_);
      SDL_RenderFlush(renderer_);
      frozen_ = SDL_DuplicateSurface(canvas_);
      if (frozen_) SDL_SetSurfaceBlendMode(frozen_, SDL_BLENDMODE_NONE);
    } else {
      SDL_SetClipRect(canvas_, nullptr);
      SDL_BlitSurface(frozen_, nullptr, canvas_, nullptr);
    }
    SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
    const SDL_FRect all{0, 0, kW, kH};
    SDL_SetRenderDrawColor(renderer_, kDialogDim.r, kDialogDim.g, kDialogDim.b, kDialogDim.a);
    SDL_RenderFillRectF(renderer_, &all);
    overlay();
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
    present_canvas(true);
    if (shot)
      if (SDL_Surface* out = SDL_GetWindowSurface(window_)) save_opaque_png(out, *shot);
    dirty_ = true;  // the scene's surface holds the dialog now
    return;
  }
  if (dirty_) render_scene(last_cmds_);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, kLetterbox.r, kLetterbox.g, kLetterbox.b, 255);
  SDL_RenderClear(renderer_);
  const SDL_FRect all{0, 0, kW, kH};
  SDL_RenderCopyF(renderer_, scene_, nullptr, &all);
  SDL_SetRenderDrawColor(renderer_, kDialogDim.r, kDialogDim.g, kDialogDim.b, kDialogDim.a);
  SDL_RenderFillRectF(renderer_, &all);
  overlay();
  if (shot) {
    int w = 0, h = 0;
    SDL_RenderSetLogicalSize(renderer_, 0, 0);  // read the whole output, letterbox included
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {
      if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) ==
          0)
        IMG_SavePNG(s, shot->string().c_str());
      SDL_FreeSurface(s);
    }
    SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace virus
