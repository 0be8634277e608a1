/*
 * Gives each image name a dense id. Names, sizes and file flags sit in vectors that share that id
 * as index, so they must grow together, which happens only in id().
 */
#include "engine/images.h"

namespace virus {

ImageCatalog::ImageCatalog(std::span<const ImageEntry> table) {
  for (const ImageEntry& e : table) {
    const ImageId image = id(e.name);
    sizes_[static_cast<size_t>(image)] = {e.w, e.h};
    // Names interned later keep false and so have no art file.
    files_[static_cast<size_t>(image)] = true;
  }
}

ImageId ImageCatalog::id(std::string_view name) {
  if (name.empty()) return kNoImage;
  const std::string key(name);
  if (auto it = ids_.find(key); it != ids_.end()) return it->second;
  const auto image = static_cast<ImageId>(names_.size());
  ids_.emplace(key, image);
  names_.push_back(key);
  sizes_.push_back({});
  files_.push_back(false);
  return image;
}

void ImageCatalog::set_size(std::string_view name, ImageSize size) {
  sizes_[static_cast<size_t>(id(name))] = size;
}

}  // namespace virus
