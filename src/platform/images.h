#pragma once
// Image names and their sizes. Sizes come from the SVG files themselves, so press areas and
// overlaps agree with what the desktop backend draws.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace virus {

using ImageId = int;
inline constexpr ImageId kNoImage = -1;

struct ImageSize {
  double w = 0, h = 0;
};

class ImageCatalog {
 public:
  // Reads width and height of every assets/images/*.svg.
  explicit ImageCatalog(const std::filesystem::path& image_dir);
  ImageCatalog() = default;

  // Interns a name; a name without a file gets size 0 x 0.
  ImageId id(std::string_view name);
  const std::string& name(ImageId id) const { return names_[static_cast<size_t>(id)]; }
  ImageSize size(ImageId id) const {
    return id < 0 ? ImageSize{} : sizes_[static_cast<size_t>(id)];
  }
  bool has_file(ImageId id) const { return id >= 0 && files_[static_cast<size_t>(id)]; }
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path file(ImageId id) const { return dir_ / (name(id) + ".svg"); }
  void set_size(std::string_view name, ImageSize size);  // for tests

 private:
  std::filesystem::path dir_;
  std::unordered_map<std::string, ImageId> ids_;
  std::vector<std::string> names_;
  std::vector<ImageSize> sizes_;
  std::vector<bool> files_;
};

// The folder holding the game's assets: $VIRUS_ASSETS, else share/virus beside the program's
// bin/ folder, else the build tree's link to the source art, else "assets" in the working folder.
std::filesystem::path default_asset_dir();

// Width and height of an SVG root element, 0 x 0 when unreadable.
ImageSize read_svg_size(const std::filesystem::path& file);

}  // namespace virus
