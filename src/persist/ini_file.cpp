/*
 * Reads and writes INI files through SimpleIni and protects both directions. Loading takes in the
 * whole file, drops damaged lines and hands the rest to the parser. Closing text with an end line
 * lets a later check tell a complete text from one cut short. Saving writes a temporary file
 * beside the target, syncs it and renames it over the target, so a failure before the rename
 * leaves the previous file in place.
 */
#include "persist/ini_file.h"

// Plain UTF-8 bytes: no conversion library needed.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace virus {

struct IniFile::Impl {
  CSimpleIniA ini{/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false};
};

IniFile::IniFile() : impl_(std::make_unique<Impl>()) {
  // Writes key=value with no spaces around the sign.
  impl_->ini.SetSpaces(false);
}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::exists(const std::filesystem::path& path) {
  std::error_code ec;
  // With the error code, a path that cannot be examined gives false instead of throwing.
  return std::filesystem::is_regular_file(path, ec);
}

bool IniFile::load(const std::filesystem::path& path) {
  std::string text;
  if (!read_whole_file(path, text)) {
    // Clears the earlier contents and the damage count, so a failed load leaves no old values
    // behind.
    load_text({});
    return false;
  }
  return load_text(text);
}

bool read_whole_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  // An empty file still counts as read: inserting nothing marks buf as failed, not in. On failure
  // out is left as it was.
  if (in.bad()) return false;
  out = buf.str();
  return true;
}

bool IniFile::load_text(const std::string& text) {
  // LoadData adds to what is already there, so the old data must go first.
  impl_->ini.Reset();
  const std::string clean = without_damaged_lines(text, &damaged_);
  // SimpleIni's error codes are negative.
  return impl_->ini.LoadData(clean.data(), clean.size()) >= 0;
}

std::optional<std::string> IniFile::get(const std::string& section, const std::string& key) const {
  // The null default tells a missing key from one with an empty value.
  const char* v = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::vector<std::string> IniFile::sections() const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllSections(names);
  // Restores the order of the file.
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& n : names) out.emplace_back(n.pItem);
  return out;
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

namespace {

// Length of the UTF-8 sequence at s[i], or 0 when the bytes there are not UTF-8.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  // C0 and C1 could only begin overlong forms, so they fall through to the final 0.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    // E0 with a second byte below A0 would spell a code that fits in two bytes; F0 below 90 one
    // that fits in three.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    // F4 90 and above would pass U+10FFFF, the last code point.
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

bool damaged_line(std::string_view line) {
  if (line.size() > kMaxIniLine) return true;
  for (std::size_t i = 0; i < line.size();) {
    // A zero byte is valid UTF-8, so it needs its own test.
    if (line[i] == '\0') return true;
    const std::size_t n = utf8_length(line, i);
    if (n == 0) return true;
    i += n;
  }
  // A section header without its closing bracket is damaged too, even when indented.
  const auto first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line[first] == '[' &&
         line.find(']', first) == std::string_view::npos;
}

}  // namespace

std::string without_damaged_lines(std::string_view text, std::size_t* damaged) {
  std::size_t skipped = 0;
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  // The reader skips a leading byte-order mark before it looks at the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    out.append(text.substr(0, 3));
    at = 3;
  }
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    // A CR LF pair counts as one break: in "a", CR, LF, "b" the line ends at 1 and the next starts
    // at 3. Kept lines are copied with their own break, so undamaged text passes unchanged.
    std::size_t next = end;
    if (next < text.size())
      next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
    const std::string_view line = text.substr(at, end - at);
    if (damaged_line(line))
      ++skipped;
    else
      out.append(text.substr(at, next - at));
    at = next;
  }
  if (damaged) *damaged = skipped;
  return out;
}

bool ends_whole(std::string_view text) {
  // An editor may take the last line's break away or end lines in CR LF: still whole.
  const auto last = text.find_last_not_of(" \t\r\n");
  if (last == std::string_view::npos) return false;
  // The mark is kEndLine without its last character, the line break.
  const std::string_view mark = kEndLine.substr(0, kEndLine.size() - 1);
  // The mark must fill a line of its own, so a value that merely ends in the same characters does
  // not count.
  return last + 1 >= mark.size() && text.substr(last + 1 - mark.size(), mark.size()) == mark &&
         (last + 1 == mark.size() || text[last - mark.size()] == '\n' ||
          text[last - mark.size()] == '\r');
}

std::string with_end_line(std::string text) {
  // Puts the mark at the start of a line, as ends_whole demands.
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text.append(kEndLine);
}

std::string_view without_end_line(std::string_view text) {
  if (!ends_whole(text)) return text;
  // If the last visible character is at 19 and kEndLine has 8 characters, the mark's 7 start at 19
  // + 2 - 8 = 13, and the text is cut there.
  return text.substr(0, text.find_last_not_of(" \t\r\n") + 2 - kEndLine.size());
}

// Follows links to the real file, because a rename onto a link would replace the link itself. A
// link to a missing file yields that missing path, which the write then creates.
std::filesystem::path write_target(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(p, ec)) return p;
    const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
    if (ec) return p;
    // A relative link counts from the link's own folder: data/a.ini pointing to b.ini gives
    // data/b.ini.
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p;  // a loop of links: the rename below fails and says so
}

bool write_file_atomic(const std::filesystem::path& path, const std::string& text,
                       std::string* error) {
  auto fail = [error](const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    return false;
  };
  const std::filesystem::path target = write_target(path);
  std::error_code ec;
  // An error here is not checked; mkstemp below then fails and reports it.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  // mkstemp creates a file for its owner alone, so the mode is set later: that of the file being
  // replaced, or 0644 for a new one.
  mode_t mode = 0644;
  if (struct stat st; ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    mode = st.st_mode & 07777;
  // The temporary file sits in the target's folder because a rename cannot cross file systems.
  std::string tmp = target.string() + ".tmp-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return fail("cannot create a file in " + target.parent_path().string(), errno);
  int err = 0;
  std::string what;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno; treating it as a full disk ends the loop.
      err = n < 0 ? errno : ENOSPC;
      what = "cannot write " + target.filename().string();
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (!err && ::fchmod(fd, mode) != 0) err = errno, what = "cannot set permissions";
  // The contents must reach the disk before the rename, or a power cut could leave the new name on
  // an incomplete file.
  if (!err && ::fsync(fd) != 0) err = errno, what = "cannot write " + target.filename().string();
  // Closes the file even after an error, but keeps the first error for the report.
  if (::close(fd) != 0 && !err) err = errno, what = "cannot write " + target.filename().string();
  if (!err && ::rename(tmp.c_str(), target.c_str()) != 0)
    err = errno, what = "cannot replace " + target.filename().string();
  if (err) {
    ::unlink(tmp.c_str());
    return fail(what, err);
  }
#ifndef __EMSCRIPTEN__
  // The rename is only on disk once the folder is: without this a power cut can bring the
  // previous file back. (The page's files live in memory; the page makes its copy durable.)
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return fail("cannot open " + dir.string(), errno);
  const bool synced = ::fsync(dfd) == 0;
  // Saved now because close may change errno.
  const int sync_err = errno;
  ::close(dfd);
  // The new file is already in place here; false means that its survival of a power cut is not
  // confirmed.
  if (!synced) return fail("cannot write the folder " + dir.string(), sync_err);
#endif
  return true;
}

// Call this while no write to the same path is under way, since its temporary file would match and
// be removed too.
int remove_stale_temporaries(const std::filesystem::path& path) {
  const std::filesystem::path target = write_target(path);
  const std::string prefix = target.filename().string() + ".tmp-";
  std::error_code ec;
  std::filesystem::directory_iterator it(target.parent_path().empty() ? "." : target.parent_path(),
                                         ec);
  int removed = 0;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // mkstemp's six letters or digits after the prefix, nothing else
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool ours = true;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
      ours = ours && std::isalnum(static_cast<unsigned char>(name[i]));
    // A separate error code keeps one file's failure from ending the loop, which stops on ec.
    std::error_code rm;
    if (ours && it->is_regular_file(rm) && std::filesystem::remove(it->path(), rm)) ++removed;
  }
  return removed;
}

}  // namespace virus
