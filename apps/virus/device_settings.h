#pragma once
// This computer's own settings, kept in device.ini beside the save: they belong to the device,
// not to the game's save record, whose values stay as they are.
#include <filesystem>

#include "coach/coach.h"

namespace virus {

struct DeviceSettings {
  CoachMemory coach;    // on or off, and the tips already shown
  bool vibrate = true;  // the page's buzz; a desktop has nothing to buzz
};

// A missing or unreadable file gives a new player's settings.
DeviceSettings load_device_settings(const std::filesystem::path& path);
// Replaces the file atomically; false when that failed (the old file stands).
bool save_device_settings(const std::filesystem::path& path, const DeviceSettings& settings);

}  // namespace virus
