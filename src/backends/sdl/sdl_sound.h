#pragma once
// The game's four sounds, synthesised when the device opens, mixed into SDL's own audio device
// (sixteen voices, no other library: the sounds need no decoding). Without an audio device
// every call does nothing.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/interfaces.h"
#include "presentation/sound_synth.h"

namespace virus {

class SoundBank final : public Audio {
 public:
  SoundBank() = default;
  ~SoundBank() override;
  SoundBank(const SoundBank&) = delete;
  SoundBank& operator=(const SoundBank&) = delete;

  bool open();  // false: no audio device, the game runs silent
  bool is_open() const { return device_ != 0; }
  void play(std::string_view name) override;
  void set_volume(double volume) override;  // 0..1; kept for a device opened later
  void stop_all() override;

  // Mixes the playing voices into `out` (interleaved stereo); the device calls it.
  void mix(std::int16_t* out, size_t samples);

 private:
  struct Voice {
    const std::vector<std::int16_t>* samples = nullptr;  // interleaved stereo
    size_t at = 0;
  };
  static constexpr int kMaxVolume = SDL_MIX_MAXVOLUME;
  SDL_AudioDeviceID device_ = 0;
  int volume_ = kMaxVolume;  // applies to every voice, playing or not
  std::unordered_map<std::string, std::vector<std::int16_t>> sounds_;
  std::array<Voice, 16> voices_{};
  size_t next_voice_ = 0;  // where a new sound takes a voice when all are busy
};

}  // namespace virus
