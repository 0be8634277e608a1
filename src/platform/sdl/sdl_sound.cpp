/*
 * Plays a fixed set of synthesised sounds through an SDL2_mixer device. open turns each mono
 * signal into stereo samples kept in sounds_, and play starts one of them on a free channel. Until
 * open succeeds, play and stop_all do nothing and set_volume only stores the level.
 */
#include "platform/sdl/sdl_sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace virus {

SoundBank::~SoundBank() {
  if (!open_) return;
  // Channels stop first, because a playing one still reads the samples about to go.
  Mix_HaltChannel(-1);
  for (auto& [name, s] : sounds_)
    if (s.chunk) Mix_FreeChunk(s.chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SoundBank::open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  constexpr int kRate = 44100;
  // The final 0 allows no change of format, so the samples built below match the device.
  if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  open_ = true;
  Mix_AllocateChannels(16);
  for (const char* name : {"sound_ok", "sound_bonus", "sound_spread", "sound_scream"}) {
    const auto mono = synthesise_sound(name, kRate);
    Sound& s = sounds_[name];
    s.samples.resize(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i) {
      const auto v = static_cast<std::int16_t>(std::lround(std::clamp(mono[i], -1.f, 1.f) * 32000));
      s.samples[2 * i] = s.samples[2 * i + 1] = v;
    }
    // The chunk points into s.samples without copying, so that vector must not be resized while
    // the chunk lives.
    s.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(s.samples.data()),
                                static_cast<Uint32>(s.samples.size() * sizeof(std::int16_t)));
  }
  Mix_Volume(-1, volume_);  // a volume set before the device opened
  return true;
}

void SoundBank::play(std::string_view name) {
  if (!open_) return;
  auto it = sounds_.find(std::string(name));
  if (it == sounds_.end() || !it->second.chunk) return;
  const int channel = Mix_PlayChannel(-1, it->second.chunk, 0);
  if (channel >= 0) Mix_Volume(channel, volume_);
}

void SoundBank::set_volume(double volume) {
  volume_ = static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME));
  if (open_) Mix_Volume(-1, volume_);
}

void SoundBank::stop_all() {
  if (open_) Mix_HaltChannel(-1);
}

}  // namespace virus
