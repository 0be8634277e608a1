/*
 * Joins the parts of the desktop backend and keeps SDL's start and shutdown in order. A caller may
 * start the video and the image loading itself before open, or leave both to open. Either way open
 * sets the first-frame callback, which starts the sound, before it opens the renderer. Touch
 * forgiveness works on input that has already been polled.
 */
#include "backends/sdl/sdl_backend.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "presentation/art.h"
#include "services/touch_target.h"

namespace virus {

// Members are built in declaration order: options_ takes over the parameter before kit_ and
// services_ read it, and the renderer, input and pacer exist before the kit that uses them.
SdlBackend::SdlBackend(ImageCatalog& images, SdlOptions options)
    : options_(std::move(options)),
      renderer_(images),
      input_(renderer_),
      kit_(renderer_, input_, pacer_, {options_.scripted, options_.dialog_shots}),
      dialogs_(kit_),
      services_(options_.data_dir / "leaderboard.ini", renderer_, dialogs_, options_.scripted) {}

SdlBackend::~SdlBackend() {
  // video_ is set once SDL's video runs, so a backend whose renderer then failed to open is still
  // shut down here.
  if (!video_) return;
  renderer_.close();
  IMG_Quit();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

SdlBackend::EarlyImage SdlBackend::start_early(const std::filesystem::path& image_dir,
                                               const std::string& name) {
  EarlyImage out;
  const std::filesystem::path file = image_dir / (name + ".svg");
  const ImageSize size = read_svg_size(file);
  // The future stays invalid for a file without a usable size, and adopt_early then skips the
  // image.
  if (size.w <= 0 || size.h <= 0) return out;
  out.name = name;
  out.w = int(std::lround(size.w));
  out.h = int(std::lround(size.h));
  out.surface = std::async(std::launch::async, rasterise_svg, file.string(), out.w, out.h);
  return out;
}

bool SdlBackend::start_video(std::string& error) {
  // SDL counts subsystem starts; a second one here would outlast the single quit in the
  // destructor.
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");  // a touch moves and presses the one pointer
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

void SdlBackend::stop_video() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlBackend::open(std::string& error, const std::vector<std::string>& first_images) {
  // Starting SDL's video takes a while: the first screen's images are rasterised meanwhile.
  start_loading(first_images);
  if (!start_video(error)) return false;
  video_ = true;
  IMG_Init(IMG_INIT_PNG);
  renderer_.on_first_present = [this] {
    if (on_first_present) on_first_present();
    // Probing for an audio device can take a while; the first frame does not wait for it.
    // Without a device the game runs silent.
    sound_.open();
  };
  return renderer_.open(error);
}

void SdlBackend::set_service_available(bool available) {
  services_.leaderboard().force_logged_in(available);
}

void SdlBackend::forgive_touch(World& world) {
  Input& in = world.input();
  if (!in.held || !input_.finger_down()) return;
  const SDL_FPoint a = renderer_.window_to_logical(0, 0), b = renderer_.window_to_logical(44, 0);
  // The reach is a width, 44 window points turned into logical units: a window drawn at half size
  // gives 88.
  const TouchPoint p = touch_target(world, in.x, in.y, std::max(1.0f, b.x - a.x));
  in.x = p.x;
  in.y = p.y;
}

}  // namespace virus
