#pragma once
// The game's SVG images rasterised by SDL2_image at the pixel size they are drawn at, in steps
// of a quarter octave so that a growing or pulsing entity does not rasterise every frame.
#include <SDL.h>

#include <future>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/images.h"

namespace virus {

// An SVG file rasterised at w x h pixels, as an ARGB surface (nullptr when unreadable); safe on
// any thread.
SDL_Surface* rasterise_svg(const std::string& file, int w, int h);

class ImageCache {
 public:
  explicit ImageCache(ImageCatalog& catalog) : catalog_(catalog) {}
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  void set_renderer(SDL_Renderer* renderer) { renderer_ = renderer; }
  // On: the rasterised images are kept as surfaces, for a scene drawn into a surface of its own
  // (their textures are made only where one is asked for). Clears what is kept.
  void keep_surfaces(bool on) {
    clear_kept();
    surfaces_ = on;
  }
  void clear();
  // A texture of the image at least `pixel_scale` pixels per logical pixel; nullptr for a
  // missing or unreadable image.
  SDL_Texture* texture(ImageId image, float pixel_scale);
  // The same as an ARGB surface, when surfaces are kept.
  SDL_Surface* surface(ImageId image, float pixel_scale);
  // The images (image, pixel scale) a frame draws: those not kept yet are rasterised side by
  // side on a few threads, so that a screen showing many new images waits for the largest
  // alone; those kept count as drawn.
  void prepare(const std::vector<std::pair<ImageId, float>>& wanted);
  // Starts rasterising images, in the order given, on one thread of their own, before there is
  // a renderer to draw them with (one thread: the one opening the window keeps its core);
  // drawing one at that scale takes its result. `drop_prefetched` frees what was not taken.
  void prefetch(const std::vector<ImageId>& images, float pixel_scale);
  void prefetch(ImageId image, float pixel_scale) {
    prefetch(std::vector<ImageId>{image}, pixel_scale);
  }
  // Takes a rasterisation of an image started before this cache was made, at `w` x `h`: used
  // as a prefetch when that is the image's size at the scale, freed otherwise.
  void adopt_prefetched(ImageId image, float pixel_scale, int w, int h,
                        std::future<SDL_Surface*> surface);
  void drop_prefetched();
  // Counts a drawn frame; now and then frees the images no frame drew for a while (a screen
  // left behind), so that they do not stay beside the next screen's.
  void end_frame();
  // Whether a texture or surface made here has no transparent pixel (it may then be copied
  // unblended).
  bool opaque(const void* texture_or_surface) const {
    return opaque_.count(texture_or_surface) > 0;
  }
  size_t bytes() const { return bytes_; }

 private:
  ImageCatalog& catalog_;
  SDL_Renderer* renderer_ = nullptr;
  // Which texture stands for an image at a pixel scale, and its size in pixels.
  struct Plan {
    long long key;
    int w, h;
  };
  std::optional<Plan> plan(ImageId image, float pixel_scale) const;
  struct Job {
    ImageId image;
    Plan plan;
    std::string file;
    SDL_Surface* surface = nullptr;
  };
  // Frees what is kept (not what is being prefetched).
  void clear_kept();
  // Rasterises on a few threads, the largest first, and keeps the results.
  void rasterise_together(std::vector<Job>& jobs);
  // The prefetched surface for a key, waited for; nullptr when none was started.
  SDL_Surface* take_prefetched(long long key);
  struct Entry {
    long long key;
    SDL_Texture* texture;
    SDL_Surface* surface;  // when surfaces are kept
    size_t bytes;
    unsigned used;  // the frame that last drew it
  };
  // Keeps the rasterised surface (nullptr: unreadable) as a texture, freeing it, or as it is
  // when surfaces are kept; nullptr when unreadable.
  Entry* keep(ImageId image, const Plan& p, SDL_Surface* surface);
  // The entry for an image at a scale, rasterised now when not kept.
  Entry* entry(ImageId image, float pixel_scale);
  void drop(std::list<Entry>::iterator it);
  std::list<Entry> lru_;
  std::unordered_map<long long, std::list<Entry>::iterator> index_;
  std::unordered_map<ImageId, bool> unreadable_;
  std::unordered_set<const void*> opaque_;
  bool surfaces_ = false;
  std::unordered_map<long long, std::future<SDL_Surface*>> prefetched_;
  std::vector<std::future<void>> prefetchers_;
  std::vector<std::future<SDL_Surface*>> strays_;  // adopted at a size not wanted
  size_t bytes_ = 0;
  unsigned frame_ = 0;
  static constexpr size_t kMaxBytes = 16u << 20;
  static constexpr unsigned kIdleFrames = 300;  // ten seconds
};

}  // namespace virus
