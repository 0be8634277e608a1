#pragma once
// INI files: sections of keys with text values, read whole and replaced atomically.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace virus {

class IniFile {
 public:
  IniFile();
  ~IniFile();
  IniFile(IniFile&&) noexcept;
  IniFile& operator=(IniFile&&) noexcept;

  static bool exists(const std::filesystem::path& path);
  // Reads the file; false (and an empty document) when it cannot be read.
  bool load(const std::filesystem::path& path);
  bool load_text(const std::string& text);

  std::optional<std::string> get(const std::string& section, const std::string& key) const;
  void set(const std::string& section, const std::string& key, const std::string& value);
  std::string text() const;

  // Writes a temporary file beside `path`, flushes it to disk and renames it over `path`, so a
  // crash or a full disk leaves the previous file whole. False when anything failed.
  bool save_atomic(const std::filesystem::path& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes `text` to `path` atomically (temporary file, flush, rename).
bool write_file_atomic(const std::filesystem::path& path, const std::string& text);

}  // namespace virus
