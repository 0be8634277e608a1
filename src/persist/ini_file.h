#pragma once
// INI files: sections of keys with text values, read whole and replaced atomically.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // Damaged lines (see without_damaged_lines) are skipped; every other line reads as written.
  bool load_text(const std::string& text);
  // How many lines the last load had to skip.
  std::size_t damaged_lines() const { return damaged_; }

  std::optional<std::string> get(const std::string& section, const std::string& key) const;
  // The sections in the order the file has them.
  std::vector<std::string> sections() const;
  void set(const std::string& section, const std::string& key, const std::string& value);
  std::string text() const;

  // Writes a temporary file beside `path`, flushes it to disk and renames it over `path`, so a
  // crash or a full disk leaves the previous file whole. False when anything failed.
  bool save_atomic(const std::filesystem::path& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::size_t damaged_ = 0;
};

// Lines longer than this are taken as damaged.
inline constexpr std::size_t kMaxIniLine = 64 * 1024;

// The text without the lines that would make a reader lose more than themselves: a line holding
// a NUL byte or bytes that are not UTF-8, a section header without its ']' (which would swallow
// the next line), or a line over kMaxIniLine. Lines end at CR or LF, as the reader sees them.
std::string without_damaged_lines(std::string_view text, std::size_t* damaged = nullptr);

// The last line of every file the game writes: a file that ends without it was cut short, or
// was written by an older game or by hand. A comment to every INI reader.
inline constexpr std::string_view kEndLine = "; end\n";
bool ends_whole(std::string_view text);
// `text` with the end line, and back without it (as it was when the end line is missing).
std::string with_end_line(std::string text);
std::string_view without_end_line(std::string_view text);

// The whole file as bytes; false when it cannot be read.
bool read_whole_file(const std::filesystem::path& path, std::string& out);

// Where a write to `path` lands: the file a chain of symbolic links ends at, or `path` itself.
std::filesystem::path write_target(const std::filesystem::path& path);

// Writes `text` to `path` atomically (temporary file beside it, flush, rename). A symbolic link
// is followed so that its target is replaced, and a file that exists keeps its permissions. On
// failure `error` (when given) says why and the old file stands as it was.
bool write_file_atomic(const std::filesystem::path& path, const std::string& text,
                       std::string* error = nullptr);

// Removes what an interrupted write_file_atomic to `path` left behind ("NAME.tmp-XXXXXX").
// Returns how many files went. Only for the one copy of the game that writes the folder: the
// temporaries of a copy that is saving right now look the same.
int remove_stale_temporaries(const std::filesystem::path& path);

}  // namespace virus
