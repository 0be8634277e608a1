/*
 * Turns draw calls into stored commands and compares such commands field by field. Each draw call
 * appends one command to cmds_, so their order is the painting order, and equality tells whether
 * two commands would draw the same thing.
 */
#include "presentation/draw_list.h"

#include <string>

namespace virus {

namespace {

// Coordinates are compared exactly in these helpers, so the smallest movement makes two commands
// differ.
bool same_text(const DrawnText& a, const DrawnText& b) {
  return a.text == b.text && a.font == b.font && a.colour == b.colour && a.x == b.x && a.y == b.y &&
         a.size == b.size;
}
bool same_image(const DrawnImage& a, const DrawnImage& b) {
  return a.image == b.image && a.x == b.x && a.y == b.y && a.alpha == b.alpha &&
         a.angle == b.angle && a.xscale == b.xscale && a.yscale == b.yscale;
}
bool same_bar(const Bar& a, const Bar& b) {
  return a.amount == b.amount && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h &&
         a.back == b.back && a.colour_0 == b.colour_0 && a.colour_100 == b.colour_100 &&
         a.fill_from_right == b.fill_from_right && a.show_back == b.show_back &&
         a.show_border == b.show_border;
}

}  // namespace

// Only the member chosen by type is compared, as the draw calls leave the other two at their
// defaults.
bool DrawCmd::operator==(const DrawCmd& o) const {
  if (type != o.type) return false;
  switch (type) {
    case Type::image:
      return same_image(image, o.image);
    case Type::text:
      return same_text(text, o.text);
    case Type::bar:
      return same_bar(bar, o.bar);
  }
  return false;
}

void DrawListRenderer::draw_image(ImageId image, double x, double y, double alpha, double angle,
                                  double xscale, double yscale) {
  cmds_.push_back({DrawCmd::Type::image, {image, x, y, alpha, angle, xscale, yscale}, {}, {}});
}

void DrawListRenderer::draw_text(std::string_view text, Font font, Colour colour, double x,
                                 double y, TextSize size) {
  // The text is copied into a string because the caller's view may not outlive the call.
  cmds_.push_back({DrawCmd::Type::text, {}, {std::string(text), font, colour, x, y, size}, {}});
}

void DrawListRenderer::draw_bar(const Bar& bar) {
  cmds_.push_back({DrawCmd::Type::bar, {}, {}, bar});
}

}  // namespace virus
