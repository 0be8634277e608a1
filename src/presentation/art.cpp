/*
 * Finds the folder of the game's art and checks that it fits the image table. check_art looks for
 * one SVG per table entry and compares the size that read_svg_size takes from the root tag,
 * stopping at the first problem. default_asset_dir only picks a folder and can return one that
 * does not exist.
 */
#include "presentation/art.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "package_info.h"

namespace virus {

namespace {
// The number in `name="12"` (or '12') within the root tag; 0 when absent.
double svg_attribute(const std::string& tag, const char* name) {
  const std::string key = name;
  // The search goes on past partial matches: in stroke-width="2" the name width follows a dash,
  // not a blank, so it is passed over.
  for (size_t at = tag.find(key); at != std::string::npos; at = tag.find(key, at + 1)) {
    // A whole attribute name: preceded by a blank, followed by blanks and '='.
    if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
    size_t i = at + key.size();
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
    // atof stops at the first character that is no part of a number, so "12px" gives 12 and "auto"
    // gives 0.
    return std::atof(tag.c_str() + i + 1);
  }
  return 0;
}
}  // namespace

ImageSize read_svg_size(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return {};
  // Only the first 4096 bytes are read, so the root tag must begin within them. If its closing
  // bracket lies beyond, the attributes seen so far are used.
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  const auto svg = head.find("<svg");
  if (svg == std::string::npos) return {};
  const auto end = head.find('>', svg);
  const std::string tag =
      head.substr(svg, end == std::string::npos ? std::string::npos : end - svg);
  return {svg_attribute(tag, "width"), svg_attribute(tag, "height")};
}

std::filesystem::path default_asset_dir() {
  // A non-empty variable wins without a check that the folder exists.
  if (const char* env = std::getenv("VIRUS_ASSETS"); env && *env) return env;
  std::error_code ec;
  // Where this link cannot be read, as on systems without /proc, ec is set and the relative
  // fallback is used.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Installed: the art beside bin/ in share/. In a build tree: the link the build puts
    // beside each of its programs, pointing at the source tree's art.
    const auto dir = exe.parent_path();
    for (const auto& candidate : {dir / VIRUS_DATA_FROM_BIN, dir / "virus-assets"})
      if (std::filesystem::is_directory(candidate / "images", ec))
        return candidate.lexically_normal();
  }
  return "assets";
}

std::optional<std::string> check_art(const std::filesystem::path& image_dir,
                                     std::span<const ImageEntry> table) {
  std::error_code ec;
  if (!std::filesystem::is_directory(image_dir, ec))
    return "the game's art is missing: no folder " + image_dir.string();
  for (const ImageEntry& e : table) {
    const auto file = image_dir / (std::string(e.name) + ".svg");
    if (!std::filesystem::exists(file, ec))
      return "the game's art in " + image_dir.string() + " is incomplete: no " + file.string();
    const ImageSize got = read_svg_size(file);
    // The comparison is exact: 64.5 against 64 is a mismatch. An unreadable file counts as 0 x 0
    // and is reported here as well.
    if (got.w != e.w || got.h != e.h)
      return "the art in " + image_dir.string() +
             " is another version than this program's: " + file.string() + " is " +
             std::to_string(got.w) + " x " + std::to_string(got.h) +
             ", this program's rules have " + std::to_string(e.w) + " x " + std::to_string(e.h);
  }
  return std::nullopt;
}

}  // namespace virus
