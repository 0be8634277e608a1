#pragma once
// The game's four sounds, synthesised at start-up, played through SDL2_mixer. Without an audio
// device every call does nothing.
#include <SDL_mixer.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/interfaces.h"
#include "platform/sound_synth.h"

namespace virus {

class SoundBank final : public Audio {
 public:
  SoundBank() = default;
  ~SoundBank() override;
  SoundBank(const SoundBank&) = delete;
  SoundBank& operator=(const SoundBank&) = delete;

  bool open();  // false: no audio device, the game runs silent
  bool is_open() const { return open_; }
  void play(std::string_view name) override;
  void set_volume(double volume) override;  // 0..1; kept for a device opened later
  void stop_all() override;

 private:
  struct Sound {
    std::vector<std::int16_t> samples;  // interleaved, in the device's channel count
    Mix_Chunk* chunk = nullptr;
  };
  bool open_ = false;
  int volume_ = MIX_MAX_VOLUME;
  std::unordered_map<std::string, Sound> sounds_;
};

}  // namespace virus
