/*
 * Keeps the coach and vibrate switches and the shown tips as text under one ini section. Loading
 * starts from the defaults and overrides them key by key, so a partial file still gives usable
 * settings.
 */
#include "virus/device_settings.h"

#include <sstream>

#include "persist/ini_file.h"

namespace virus {

namespace {
constexpr const char* kSection = "device";

// Just "1" and "0" count; a missing key or other text, such as "true", yields the fallback.
bool flag(const IniFile& ini, const char* key, bool fallback) {
  const auto v = ini.get(kSection, key);
  if (!v) return fallback;
  if (*v == "1") return true;
  if (*v == "0") return false;
  return fallback;
}
}  // namespace

DeviceSettings load_device_settings(const std::filesystem::path& path) {
  DeviceSettings out;
  IniFile ini;
  if (!ini.load(path)) return out;
  out.coach.on = flag(ini, "coach", true);
  out.vibrate = flag(ini, "vibrate", true);
  // Names of tips this build no longer has are dropped.
  std::istringstream shown(ini.get(kSection, "tips_shown").value_or(""));
  for (std::string name; std::getline(shown, name, ',');)
    if (tip_named(name)) out.coach.shown.insert(name);
  return out;
}

bool save_device_settings(const std::filesystem::path& path, const DeviceSettings& settings) {
  IniFile ini;
  ini.set(kSection, "coach", settings.coach.on ? "1" : "0");
  ini.set(kSection, "vibrate", settings.vibrate ? "1" : "0");
  std::string shown;
  // Walking kTips writes names in table order, joined as "a,b" without a leading comma, for the
  // loader to split.
  for (Tip tip : kTips)
    if (settings.coach.shown.count(std::string(tip_name(tip))))
      shown += (shown.empty() ? "" : ",") + std::string(tip_name(tip));
  ini.set(kSection, "tips_shown", shown);
  return ini.save_atomic(path);
}

}  // namespace virus
