#pragma once
// The art a program that draws shows: where it lives and whether it is the art the rules were
// built with. A window or a page that drew other art would play one game and show another.
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "engine/images.h"

namespace virus {

// The folder holding the game's assets: $VIRUS_ASSETS, else share/virus beside the program's
// bin/ folder, else the build tree's link to the source art, else "assets" in the working folder.
std::filesystem::path default_asset_dir();

// Width and height of an SVG root element, 0 x 0 when unreadable.
ImageSize read_svg_size(const std::filesystem::path& file);

// Nothing when `image_dir` holds an SVG of every image of `table` at the table's size; else
// what is wrong, naming the folder and the first file that differs.
std::optional<std::string> check_art(const std::filesystem::path& image_dir,
                                     std::span<const ImageEntry> table);

}  // namespace virus
