/*
 * Holds an INI document in SimpleIni, hidden behind Impl, and replaces files on disk in one step.
 * load() hands the file's bytes to load_text(), which replaces the whole document, and set()
 * changes memory only. save_atomic() passes the output of text() to write_file_atomic().
 */
#include "platform/ini_file.h"

// Plain UTF-8 bytes: no conversion library needed.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace virus {

struct IniFile::Impl {
  CSimpleIniA ini{/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false};
};

IniFile::IniFile() : impl_(std::make_unique<Impl>()) {
  impl_->ini.SetSpaces(false);
}
// Defaulted here because Impl is incomplete in the header, and unique_ptr needs the full type to
// delete it.
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool IniFile::load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  return load_text(buf.str());
}

bool IniFile::load_text(const std::string& text) {
  // LoadData adds to what is already held, so without the reset old keys would survive.
  impl_->ini.Reset();
  return impl_->ini.LoadData(text.data(), text.size()) >= 0;
}

std::optional<std::string> IniFile::get(const std::string& section, const std::string& key) const {
  // The null default tells a missing key from one with an empty value.
  const char* v = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  if (!v) return std::nullopt;
  return std::string(v);
}

void IniFile::set(const std::string& section, const std::string& key, const std::string& value) {
  impl_->ini.SetValue(section.c_str(), key.c_str(), value.c_str());
}

std::string IniFile::text() const {
  std::string out;
  impl_->ini.Save(out);
  return out;
}

bool IniFile::save_atomic(const std::filesystem::path& path) const {
  return write_file_atomic(path, text());
}

bool write_file_atomic(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  // The same folder keeps both names on one file system, which rename needs.
  std::string tmp = path.string() + ".tmp-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = true;
  const char* p = text.data();
  size_t left = text.size();
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else {
      // A write may be partial: 4 of 10 bytes leaves 6 for the next pass.
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  // mkstemp creates the file readable by its owner only.
  ok = ok && ::fchmod(fd, 0644) == 0;
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete contents.
  ok = ok && ::fsync(fd) == 0;
  // close stands first in the expression so that the descriptor is released even after a failure.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace virus
