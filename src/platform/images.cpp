/*
 * Gives image names integer ids and holds the size of each image. An id is an index into names_,
 * sizes_ and files_, so id() grows all three together. The constructor fills the catalogue from a
 * folder's SVG files, and other names can join later through id() or set_size().
 */
#include "platform/images.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace virus {

ImageSize read_svg_size(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return {};
  // Only the first 4096 bytes are searched, so a root tag beyond them gives 0 x 0.
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  const auto svg = head.find("<svg");
  if (svg == std::string::npos) return {};
  const auto end = head.find('>', svg);
  const std::string tag = head.substr(svg, end == std::string::npos ? std::string::npos : end - svg);
  auto attr = [&tag](const char* name) {
    // The leading whitespace keeps stroke-width from matching width. Units are dropped, so a width
    // of 24px gives 24; a missing attribute gives 0.
    const std::regex re(std::string("[\\s]") + name + "\\s*=\\s*[\"']\\s*([0-9.]+)");
    std::smatch m;
    return std::regex_search(tag, m, re) ? std::atof(m[1].str().c_str()) : 0.0;
  };
  return {attr("width"), attr("height")};
}

ImageCatalog::ImageCatalog(const std::filesystem::path& image_dir) : dir_(image_dir) {
  std::error_code ec;
  // A folder that cannot be opened leaves the catalogue empty. Ids follow directory order, which
  // is unspecified, so they can differ between machines.
  for (const auto& entry : std::filesystem::directory_iterator(image_dir, ec)) {
    if (entry.path().extension() != ".svg") continue;
    const ImageId image = id(entry.path().stem().string());
    sizes_[static_cast<size_t>(image)] = read_svg_size(entry.path());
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

std::filesystem::path default_asset_dir() {
  // An empty VIRUS_ASSETS counts as unset.
  if (const char* env = std::getenv("VIRUS_ASSETS"); env && *env) return env;
  return VIRUS_ASSET_DIR;
}

}  // namespace virus
