/*
 * Writes game state as bytes, reads it back, hashes it or lists its layout, all through the same
 * field calls, each of which switches on the archive's mode. A written snapshot is the magic, the
 * format number, the fields and a checksum over all of these. The reader checks magic, checksum
 * and format before it hands out a field. Plain fields carry no name or type in the bytes, so they
 * must be read in the order in which they were written. Input that breaks a rule of the encoding
 * ends in a SnapshotError.
 */
#include "engine/snapshot.h"

#include <climits>
#include <cstring>
#include <limits>

#include "engine/world.h"

namespace virus {

namespace {
constexpr char kMagic[8] = {'V', 'I', 'R', 'U', 'S', 'S', 'N', 'P'};
constexpr size_t kChecksumBytes = 8;
// finish(), reader() and reseal_snapshot() must all use this seed, or their checksums disagree.
constexpr std::uint64_t kChecksumSeed = 0x736e6170736e6170ULL;

std::uint64_t fmix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}
}  // namespace

// The old hash takes part in shifted form too, so the order in which values are mixed in matters.
std::uint64_t hash_mix(std::uint64_t h, std::uint64_t value) {
  return fmix(h ^ (value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)));
}

std::uint64_t hash_bytes(std::string_view bytes, std::uint64_t seed) {
  // The length goes in first: the tail is padded with zeros, so without it a text and the same
  // text with a zero byte added could hash alike.
  std::uint64_t h = hash_mix(seed, bytes.size());
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    for (size_t k = 0; k < 8; ++k)
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
    // Words are put together by shifts, lowest byte first, so the hash does not depend on the
    // machine's byte order.
    h = hash_mix(h, word);
  }
  std::uint64_t tail = 0;
  for (size_t k = 0; i + k < bytes.size(); ++k)
    tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
  return hash_mix(h, tail);
}

// The bits used for hashing only: 0 and -0 give one value, and so do all NaNs. Writing a snapshot
// keeps the exact bits instead.
std::uint64_t double_bits(double v) {
  if (v == 0) return 0;
  if (v != v) return 0x7ff8000000000000ULL;
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Replaces the last 8 bytes with a checksum computed afresh over what precedes them, as after an
// edit of the body. Input shorter than a checksum comes back unchanged.
std::string reseal_snapshot(std::string_view snapshot) {
  if (snapshot.size() < kChecksumBytes) return std::string(snapshot);
  std::string out(snapshot.substr(0, snapshot.size() - kChecksumBytes));
  const std::uint64_t sum = hash_bytes(out, kChecksumSeed);
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>((sum >> (8 * k)) & 0xff));
  return out;
}

// ---------------------------------------------------------------- construction

void Archive::set_kinds(std::span<const KindId> kinds) {
  kinds_.assign(kinds.begin(), kinds.end());
  // The inverse of kinds_, with 0 for a kind that is not listed: kinds {7, 3} give places_[7] = 1
  // and places_[3] = 2.
  places_.assign(KindRegistry::instance().size(), 0);
  for (size_t i = 0; i < kinds_.size(); ++i) {
    const auto k = static_cast<size_t>(kinds_[i]);
    if (k < places_.size()) places_[k] = static_cast<std::uint32_t>(i + 1);
  }
}

Archive Archive::writer(ImageCatalog& images, std::span<const KindId> kinds) {
  Archive a(Mode::write);
  a.images_ = &images;
  a.set_kinds(kinds);
  a.out_.reserve(size_t{1} << 16);  // a busy outbreak's size
  a.out_.assign(kMagic, sizeof kMagic);
  a.put_u64(kFormat);
  return a;
}

Archive Archive::reader(std::string_view bytes, ImageCatalog& images,
                        std::span<const KindId> kinds) {
  Archive a(Mode::read);
  a.images_ = &images;
  a.set_kinds(kinds);
  if (bytes.size() < sizeof kMagic + kChecksumBytes ||
      std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    throw SnapshotError("not a snapshot");
  // The size test above keeps this subtraction from wrapping below zero.
  const std::string_view body = bytes.substr(0, bytes.size() - kChecksumBytes);
  a.begin_ = bytes.data();
  // The cursor first covers only the trailing checksum, so that get_raw() can read it. It then
  // moves to just after the magic, with the end set before the checksum, so field reads cannot run
  // into it.
  a.at_ = bytes.data() + body.size();
  a.end_ = bytes.data() + bytes.size();
  if (a.get_raw() != hash_bytes(body, kChecksumSeed))
    throw SnapshotError("snapshot damaged: its checksum does not match");
  a.at_ = bytes.data() + sizeof kMagic;
  a.end_ = bytes.data() + body.size();
  // Read after the checksum has matched, so a damaged format number is reported as damage and not
  // as another format.
  const std::uint64_t format = a.get_u64();
  if (format != kFormat)
    throw SnapshotError("snapshot of format " + std::to_string(format) + ", this build reads " +
                        std::to_string(kFormat));
  return a;
}

Archive Archive::hasher(ImageCatalog& images) {
  Archive a(Mode::hash);
  a.images_ = &images;
  return a;
}

Archive Archive::layout() {
  return Archive(Mode::layout);
}

// ---------------------------------------------------------------- bytes

void Archive::fail(const std::string& what) const {
  // Only a reader has a position in the input; in the other modes the offset is given as 0.
  const auto offset = mode_ == Mode::read && at_ ? static_cast<long long>(at_ - begin_) : 0;
  throw SnapshotError("snapshot damaged: " + what + " (at byte " + std::to_string(offset) + ")");
}

void Archive::note(std::string_view name, std::string_view type) {
  out_.append(name).append(":").append(type).append(";");
}

// Seven bits a byte, lowest first, with the high bit set on all but the last byte: 300 becomes
// 0xAC 0x02. Small numbers take one byte.
void Archive::put_u64(std::uint64_t v) {
  while (v >= 0x80) {
    out_.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out_.push_back(static_cast<char>(v));
}

std::uint64_t Archive::get_u64() {
  std::uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at_ == end_) fail("cut short");
    const auto byte = static_cast<unsigned char>(*at_++);
    const std::uint64_t bits = byte & 0x7f;
    // Nine bytes have given 63 bits by now, so the tenth may add only one.
    if (shift == 63 && bits > 1) fail("a number too large");
    v |= bits << shift;
    if ((byte & 0x80) == 0) {
      // A closing zero byte adds nothing: 0x80 0x00 would be a second way to write 0. Refusing it
      // leaves each number a single encoding.
      if (byte == 0 && shift > 0) fail("a number written too long");
      return v;
    }
  }
  fail("a number too long");
}

void Archive::put_raw(std::uint64_t v) {
  char bytes[8];
  for (size_t k = 0; k < 8; ++k) bytes[k] = static_cast<char>((v >> (8 * k)) & 0xff);
  out_.append(bytes, sizeof bytes);
}

std::uint64_t Archive::get_raw() {
  const std::string_view b = get_bytes(8);
  std::uint64_t v = 0;
  for (size_t k = 0; k < 8; ++k)
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[k])) << (8 * k);
  return v;
}

std::string_view Archive::get_bytes(size_t n) {
  // Compares with the bytes left rather than moving the pointer first, which a huge n would carry
  // past the buffer.
  if (static_cast<size_t>(end_ - at_) < n) fail("cut short");
  // A view into the caller's buffer, not a copy.
  const std::string_view out(at_, n);
  at_ += n;
  return out;
}

// ---------------------------------------------------------------- fields

void Archive::field(std::string_view name, double& v) {
  switch (mode_) {
    case Mode::write: {
      std::uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      put_raw(bits);
      break;
    }
    case Mode::read: {
      const std::uint64_t bits = get_raw();
      std::memcpy(&v, &bits, sizeof bits);
      break;
    }
    case Mode::hash:
      // Hashed through double_bits(), so a field holding -0 hashes like one holding 0 although
      // their written bytes differ.
      hash_ = hash_mix(hash_, double_bits(v));
      break;
    case Mode::layout:
      note(name, "d");
      break;
  }
}

void Archive::field(std::string_view name, std::uint64_t& v) {
  switch (mode_) {
    case Mode::write:
      put_u64(v);
      break;
    case Mode::read:
      v = get_u64();
      break;
    case Mode::hash:
      hash_ = hash_mix(hash_, v);
      break;
    case Mode::layout:
      note(name, "u");
      break;
  }
}

void Archive::field(std::string_view name, int& v) {
  ranged(name, v, INT_MIN, INT_MAX);
}

void Archive::ranged(std::string_view name, int& v, int lo, int hi) {
  switch (mode_) {
    case Mode::write: {
      const auto n = static_cast<std::int64_t>(v);
      // Zigzag folds the sign into the lowest bit so that small negative numbers stay short too:
      // 0, -1, 1, -2 become 0, 1, 2, 3. Without it -1 would take ten bytes.
      put_u64((static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63));
      break;
    }
    case Mode::read: {
      const std::uint64_t z = get_u64();
      // Undoes the zigzag: 5 gives 2 ^ -1 = -3.
      const auto n = static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
      // Tested at 64 bits, before the cast to int could lose anything. The bounds are enforced on
      // reading only.
      if (n < lo || n > hi) fail("'" + std::string(name) + "' out of range");
      v = static_cast<int>(n);
      break;
    }
    case Mode::hash:
      hash_ = hash_mix(hash_, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
      break;
    case Mode::layout:
      note(name, "i");
      break;
  }
}

void Archive::field(std::string_view name, bool& v) {
  switch (mode_) {
    case Mode::write:
      out_.push_back(v ? '\1' : '\0');
      break;
    case Mode::read: {
      const char c = get_bytes(1)[0];
      // Any other byte is refused, so true and false have one encoding each.
      if (c != 0 && c != 1) fail("'" + std::string(name) + "' neither true nor false");
      v = c == 1;
      break;
    }
    case Mode::hash:
      hash_ = hash_mix(hash_, v ? 1 : 0);
      break;
    case Mode::layout:
      note(name, "b");
      break;
  }
}

void Archive::field(std::string_view name, std::string& v) {
  switch (mode_) {
    case Mode::write:
      put_u64(v.size());
      out_.append(v);
      break;
    case Mode::read: {
      const std::uint64_t n = get_u64();
      // Tested before the length is narrowed to size_t and before any text is copied.
      if (n > kMaxString) fail("a text too long");
      v = std::string(get_bytes(static_cast<size_t>(n)));
      break;
    }
    case Mode::hash:
      hash_ = hash_mix(hash_, hash_bytes(v));
      break;
    case Mode::layout:
      note(name, "s");
      break;
  }
}

void Archive::field(std::string_view name, Speed& v) {
  double d = v;
  field(name, d);
  // Assigned only when reading, because assigning a Speed can also enter its entity in the
  // movement pass; writing and hashing must leave the world as it was.
  if (reading()) v = d;
}

void Archive::field(std::string_view name, StepInput& v) {
  double d = v;
  field(name, d);
  // Assigning a changed value asks for an update if the entity is in a world, so the other modes
  // must not assign.
  if (reading()) v = d;
}

void Archive::image(std::string_view name, ImageId& v) {
  switch (mode_) {
    case Mode::write: {
      // 0 for none, the place + 1 of an image met before, or one past the places met so far
      // followed by the new image's name.
      if (v == kNoImage) {
        put_u64(0);
        break;
      }
      const auto id = static_cast<size_t>(v);
      if (image_places_.size() <= id) image_places_.resize(id + 1, 0);
      // The first meeting gives the image the next place and writes its name; later ones write the
      // place alone. Images A, B, A come out as 1 "A", 2 "B", 1.
      if (image_places_[id] == 0) {
        image_list_.push_back(v);
        image_places_[id] = static_cast<std::uint32_t>(image_list_.size());
        put_u64(image_list_.size());
        std::string n = images_->name(v);
        field(name, n);
      } else {
        put_u64(image_places_[id]);
      }
      break;
    }
    case Mode::read: {
      const std::uint64_t place = get_u64();
      if (place == 0) {
        v = kNoImage;
      } else if (place <= image_list_.size()) {
        // The reader adds to its list in the order the writer did, so equal places mean the same
        // image.
        v = image_list_[static_cast<size_t>(place - 1)];
      } else if (place == image_list_.size() + 1) {
        std::string n;
        field(name, n);
        // An empty name would intern as kNoImage, which has its own encoding, 0.
        if (n.empty()) fail("an image without a name");
        // Ids may differ between the writer's catalogue and this one, so the name decides and the
        // local id is stored.
        v = images_->id(n);
        image_list_.push_back(v);
      } else {
        fail("an image that was never named");
      }
      break;
    }
    case Mode::hash:
      // Never 0, which marks a name not hashed yet.
      hash_name(image_hashes_, v, [this](int id) { return hash_bytes(images_->name(id)) | 1; });
      break;
    case Mode::layout:
      note(name, "img");
      break;
  }
}

template <class Hash>
void Archive::hash_name(std::vector<std::uint64_t>& cache, int id, Hash&& hash_of) {
  // Hashed by name, which every process and every restored run agrees on; each name once.
  if (id < 0) {
    hash_ = hash_mix(hash_, 0);
    return;
  }
  const auto i = static_cast<size_t>(id);
  if (cache.size() <= i) cache.resize(i + 1, 0);
  if (cache[i] == 0) cache[i] = hash_of(id);
  hash_ = hash_mix(hash_, cache[i]);
}

void Archive::kind(std::string_view name, KindId& v) {
  switch (mode_) {
    case Mode::write: {
      if (v == kNoKind) {
        put_u64(0);
        break;
      }
      const auto k = static_cast<size_t>(v);
      // Fails while writing, since a kind outside the list has no place that a reader could turn
      // back into a kind.
      if (k >= places_.size() || places_[k] == 0)
        throw SnapshotError("the kind " + KindRegistry::instance().name(v) +
                            " is not one a snapshot may hold");
      put_u64(places_[k]);
      break;
    }
    case Mode::read: {
      // The place counts along the kinds list given to the reader, and no names are stored, so
      // that list must match the writer's in content and order.
      const std::uint64_t place = get_u64();
      if (place == 0)
        v = kNoKind;
      else if (place <= kinds_.size())
        v = kinds_[static_cast<size_t>(place - 1)];
      else
        fail("an unknown kind");
      break;
    }
    case Mode::hash:
      // A name whose hash is 0 is merely hashed again each time.
      hash_name(kind_hashes_, v,
                [](int id) { return hash_bytes(KindRegistry::instance().name(id)); });
      break;
    case Mode::layout:
      note(name, "k");
      break;
  }
}

// Passes the length of a list and returns how many elements the caller is to go through: n itself
// when writing or hashing, the stored number when reading, 0 for a layout.
size_t Archive::count(std::string_view name, size_t n, size_t max, size_t min_bytes) {
  switch (mode_) {
    case Mode::write:
      if (n > max) throw SnapshotError("too many " + std::string(name) + " for a snapshot");
      put_u64(n);
      return n;
    case Mode::read: {
      const std::uint64_t got = get_u64();
      const auto left = static_cast<std::uint64_t>(end_ - at_);
      // Each element needs at least min_bytes, so a count that the remaining bytes cannot hold is
      // refused before the caller acts on it: with 100 bytes left and 8 an element, 13 is too
      // many. A min_bytes of 0 counts as 1 to avoid dividing by zero.
      if (got > max || got > left / (min_bytes == 0 ? 1 : min_bytes))
        fail("too many " + std::string(name));
      return static_cast<size_t>(got);
    }
    case Mode::hash:
      hash_ = hash_mix(hash_, n);
      return n;
    case Mode::layout:
      note(name, "n");
      return 0;
  }
  return 0;
}

void Archive::expect_end() const {
  // For a reader, end_ is where the checksum starts, so this finds fields that were written but
  // not read.
  if (at_ != end_) fail("bytes left over");
}

std::string Archive::finish() {
  // The checksum covers everything before it, magic and format included, so it must be the last
  // thing added.
  put_raw(hash_bytes(out_, kChecksumSeed));
  // Moves the buffer out, so the archive is spent after this call.
  return std::move(out_);
}

}  // namespace virus
