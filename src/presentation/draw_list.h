#pragma once
// A frame's drawing kept as commands, for the backends that compare a frame with the one on
// screen before they paint it (the desktop window and the browser page).
#include <string_view>
#include <vector>

#include "engine/interfaces.h"
#include "engine/recording.h"

namespace virus {

struct DrawCmd {
  enum class Type { image, text, bar } type = Type::image;
  DrawnImage image;
  DrawnText text;
  Bar bar;
  bool operator==(const DrawCmd& o) const;
};

// A renderer whose draw calls only add commands; the backend paints `cmds_` when the frame
// ends and clears them when the next one begins.
class DrawListRenderer : public Renderer {
 public:
  void draw_image(ImageId image, double x, double y, double alpha, double angle, double xscale,
                  double yscale) override;
  using Renderer::draw_text;
  void draw_text(std::string_view text, Font font, Colour colour, double x, double y,
                 TextSize size) override;
  void draw_bar(const Bar& bar) override;

 protected:
  std::vector<DrawCmd> cmds_;
};

}  // namespace virus
