/*
 * Renders effects to interleaved stereo samples once, then mixes them into an SDL audio device on
 * demand. open() fills the sample table before starting the device; play() only points a voice at
 * a table entry, and SDL's audio thread advances the voices through fill() and mix(). Voices and
 * volume are shared with that thread, so the other methods change them under the device lock.
 */
#include "backends/sdl/sdl_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace virus {

namespace {
constexpr int kRate = 44100;

void fill(void* bank, Uint8* stream, int len) {
  static_cast<SoundBank*>(bank)->mix(reinterpret_cast<std::int16_t*>(stream),
                                     size_t(len) / sizeof(std::int16_t));
}
}  // namespace

SoundBank::~SoundBank() {
  if (!device_) return;
  // Closing ends the callback before the voices and samples it reads are destroyed.
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SoundBank::open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  for (const char* name : {"sound_ok", "sound_bonus", "sound_spread", "sound_scream"}) {
    const auto mono = synthesise_sound(name, kRate);
    auto& s = sounds_[name];
    s.resize(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
      s[2 * i] = s[2 * i + 1] =
          static_cast<std::int16_t>(std::lround(std::clamp(mono[i], -1.f, 1.f) * 32000));
  }
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = fill;
  want.userdata = this;
  // With no obtained spec and no allowed changes, SDL converts as needed, so mix() can rely on
  // 16-bit stereo.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!device_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SoundBank::mix(std::int16_t* out, size_t samples) {
  // SDL_MixAudioFormat adds to what the buffer holds, so it must start silent.
  std::memset(out, 0, samples * sizeof(std::int16_t));
  for (Voice& v : voices_) {
    if (!v.samples) continue;
    // With 2048 samples wanted and 500 left, 500 are mixed and the voice is freed.
    const size_t n = std::min(samples, v.samples->size() - v.at);
    SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out),
                       reinterpret_cast<const Uint8*>(v.samples->data() + v.at), AUDIO_S16SYS,
                       Uint32(n * sizeof(std::int16_t)), volume_);
    v.at += n;
    if (v.at >= v.samples->size()) v = {};
  }
}

void SoundBank::play(std::string_view name) {
  if (!device_) return;
  auto it = sounds_.find(std::string(name));
  if (it == sounds_.end() || it->second.empty()) return;
  SDL_LockAudioDevice(device_);
  auto free =
      std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.samples; });
  if (free == voices_.end()) {
    // Steals voices in rotation, 15 wrapping to 0, cutting off the sound there.
    free = voices_.begin() + long(next_voice_);
    next_voice_ = (next_voice_ + 1) % voices_.size();
  }
  *free = {&it->second, 0};
  SDL_UnlockAudioDevice(device_);
}

void SoundBank::set_volume(double volume) {
  const int v = static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * kMaxVolume));
  if (device_) SDL_LockAudioDevice(device_);
  volume_ = v;
  if (device_) SDL_UnlockAudioDevice(device_);
}

void SoundBank::stop_all() {
  if (!device_) return;
  SDL_LockAudioDevice(device_);
  voices_.fill({});
  SDL_UnlockAudioDevice(device_);
}

}  // namespace virus
