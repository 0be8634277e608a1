#pragma once
// Image names and their sizes. The sizes are rules (press areas and overlaps follow them), so
// they come from a table built into the program, never from the art it finds at run time; a
// program that draws points the catalogue at its art folder once it has checked it.
#include <filesystem>
#include <span>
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

// One row of the sizes table.
struct ImageEntry {
  const char* name;
  double w, h;
};

class ImageCatalog {
 public:
  explicit ImageCatalog(std::span<const ImageEntry> table);
  ImageCatalog() = default;

  // Interns a name; a name the table does not hold gets size 0 x 0.
  ImageId id(std::string_view name);
  const std::string& name(ImageId id) const { return names_[static_cast<size_t>(id)]; }
  // Every name interned so far (the table's first): ids run from 0 to count() - 1.
  int count() const { return static_cast<int>(names_.size()); }
  ImageSize size(ImageId id) const {
    return id < 0 ? ImageSize{} : sizes_[static_cast<size_t>(id)];
  }
  // The image is one of the table's, so the art has a file of it.
  bool has_file(ImageId id) const { return id >= 0 && files_[static_cast<size_t>(id)]; }
  // Where a program that draws found its art (empty in a run that draws nothing).
  void set_dir(std::filesystem::path dir) { dir_ = std::move(dir); }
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

}  // namespace virus
