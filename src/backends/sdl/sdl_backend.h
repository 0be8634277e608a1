#pragma once
// The desktop backend: the window's renderer, input, frame pacing, dialogs, sound and local
// services put together. It records nothing itself: the recording layer over it writes the
// event log and the draw record, as over every backend.
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/sdl/dialog_kit.h"
#include "backends/sdl/draw/sdl_renderer.h"
#include "backends/sdl/frame_pacer.h"
#include "backends/sdl/local_services.h"
#include "backends/sdl/sdl_dialogs.h"
#include "backends/sdl/sdl_input.h"
#include "backends/sdl/sdl_sound.h"
#include "engine/interfaces.h"
#include "engine/recording.h"
#include "engine/world.h"

namespace virus {

struct SdlOptions {
  std::filesystem::path data_dir;  // leaderboard.ini lives here, beside the save
  // A scenario drives the run: dialogs take their answers from the queue (none queued: cancel),
  // the leaderboard view does not wait for a press, links are not opened.
  bool scripted = false;
  // Where each dialog shown in a scripted run is also written as PNG (empty: nowhere).
  std::filesystem::path dialog_shots;
};

class SdlBackend final : public ScriptControl {
 public:
  SdlBackend(ImageCatalog& images, SdlOptions options);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Opens the window, renderer and font; false (with `error`) without a window. The audio
  // device opens after the first frame is shown. `first_images` (the first screen's, the largest
  // first) are rasterised meanwhile.
  bool open(std::string& error, const std::vector<std::string>& first_images = {});
  // The two halves of open for a caller with more to do meanwhile: SDL's video started on the
  // main thread (as SDL wants), and the first screen's images and the typeface looked up on
  // threads of their own, from any thread; open then does the rest. stop_video undoes a start
  // whose backend never opened.
  static bool start_video(std::string& error);
  static void stop_video();
  void start_loading(const std::vector<std::string>& first_images) {
    renderer_.start_loading(first_images);
  }
  // A screen opens: what its entities may draw later is rasterised ahead.
  void prepare_later(const std::vector<std::string>& names) { renderer_.prepare_later(names); }
  // One image (the first screen's backdrop, the largest) rasterised from its file before the
  // art is read, on a thread of its own; `adopt_early` hands it to a backend.
  struct EarlyImage {
    std::string name;
    int w = 0, h = 0;
    std::future<SDL_Surface*> surface;
  };
  static EarlyImage start_early(const std::filesystem::path& image_dir, const std::string& name);
  void adopt_early(EarlyImage image) {
    if (image.surface.valid())
      renderer_.adopt_early_image(image.name, image.w, image.h, std::move(image.surface));
  }
  Backend backend() { return {&renderer_, &sound_, &dialogs_, &services_, &services_, &services_}; }

  // Between frames: handles the window's events and, when `input` is given, moves the pointer,
  // the button and the keys from mouse, touch and keyboard. False once the window was closed.
  bool poll(Input* input) { return input_.poll(input); }
  // After poll: a finger on nothing the game can press is moved onto the nearest control
  // within a fingertip's reach (44 window points), before the frame runs or is recorded.
  void forgive_touch(World& world);
  bool closed() const { return input_.closed(); }
  double pace(int fps) { return pacer_.pace(fps); }
  bool audio_open() const { return sound_.is_open(); }
  std::string renderer_name() const { return renderer_.name(); }
  // Called once, right after the first frame reached the screen.
  std::function<void()> on_first_present;
  // The boards the leaderboard view shows, by the game's identifiers.
  void set_boards(std::vector<BoardShown> boards) { services_.set_boards(std::move(boards)); }
  // The game's identifiers of the boards, in the protocol's order of boards.
  void set_board_ids(std::array<std::string, protocol::kBoardCount> ids) {
    services_.set_board_ids(std::move(ids));
  }
  // Shares the boards through the score server at `url`; `name_id` gives the virus name
  // posted, `name_text` a name's text.
  void share_boards(const std::string& url, std::function<int()> name_id,
                    std::function<std::string(int)> name_text) {
    services_.share(std::make_unique<BoardClient>(BoardClient::Settings{
                        url, options_.data_dir, services_.poster().server_boards()}),
                    std::move(name_id), std::move(name_text));
  }
  LocalLeaderboard& local_leaderboard() { return services_.leaderboard(); }
  SdlRenderer& renderer() { return renderer_; }

  // ScriptControl.
  void queue_answer(DialogAnswer answer) override { kit_.queue(answer); }
  void set_service_available(bool available) override;
  bool screenshot(const std::filesystem::path& file) override { return renderer_.screenshot(file); }

 private:
  SdlOptions options_;
  bool video_ = false;
  SdlRenderer renderer_;
  SdlInput input_;
  FramePacer pacer_;
  DialogKit kit_;
  SdlDialogs dialogs_;
  SoundBank sound_;
  LocalServices services_;
};

}  // namespace virus
