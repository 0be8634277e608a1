#pragma once
// The archive a snapshot is written, read and hashed through. Each kind lists its own state
// once, in `Entity::persist`, with the same calls for every direction:
//
//   void persist(Archive& a) override {
//     GuardedControl::persist(a);
//     a.field("hp", hp);
//     a.image("look", look_);
//   }
//
// A kind lists the same fields in the same order whatever its values say (a variable number of
// items goes through `sequence`, which writes its count): the order is the format, and the
// layout of every kind is pinned by a digest that a snapshot carries in its header.
//
// The bytes: a magic, the format version, then each value as it is listed (doubles as their 8
// bytes, whole numbers as variable-length integers, strings with their length, images by name
// the first time and by number after), and a checksum of everything before it. Reading checks
// the checksum first and every length, count and range as it goes: damaged or hostile bytes
// raise SnapshotError and never allocate more than a small multiple of their own size.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entity.h"
#include "engine/images.h"

namespace virus {

class SnapshotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A 64-bit hash of bytes (the checksum, the digests): the same on every platform.
std::uint64_t hash_bytes(std::string_view bytes, std::uint64_t seed = 0);
// One value into a running hash.
std::uint64_t hash_mix(std::uint64_t h, std::uint64_t value);
// A double's bits with -0 as 0 and every NaN as one NaN, so equal numbers hash equal.
std::uint64_t double_bits(double v);
// The bytes of a snapshot with their checksum made again: how a test or a fuzzer reaches the
// reader's checks behind the checksum with bytes it has changed.
std::string reseal_snapshot(std::string_view snapshot);

class Archive {
 public:
  enum class Mode {
    write,   // appends to the snapshot's bytes
    read,    // sets each field from the bytes
    hash,    // mixes each value into a hash (images and kinds by name)
    layout,  // notes each field's name and type: what the digest of a kind's state covers
  };
  static constexpr std::uint32_t kFormat = 1;
  static constexpr size_t kMaxString = 1 << 16;

  // `kinds` is the snapshot's table of kinds: a kind is written as its place in it.
  static Archive writer(ImageCatalog& images, std::span<const KindId> kinds);
  // Checks the magic, the format and the checksum; throws SnapshotError.
  static Archive reader(std::string_view bytes, ImageCatalog& images,
                        std::span<const KindId> kinds);
  static Archive hasher(ImageCatalog& images);
  static Archive layout();

  Mode mode() const { return mode_; }
  bool reading() const { return mode_ == Mode::read; }
  bool writing() const { return mode_ == Mode::write; }

  void field(std::string_view name, double& v);
  void field(std::string_view name, int& v);
  void field(std::string_view name, bool& v);
  void field(std::string_view name, std::uint64_t& v);
  void field(std::string_view name, std::string& v);
  // Set without a side effect: an entity being read belongs to no world yet.
  void field(std::string_view name, Speed& v);
  void field(std::string_view name, StepInput& v);
  // An image by its name, so that a snapshot does not depend on the order names were met in.
  void image(std::string_view name, ImageId& v);
  // A kind by its place in the snapshot's table (kNoKind allowed).
  void kind(std::string_view name, KindId& v);
  // A whole number read back only when within [lo, hi]; throws SnapshotError otherwise.
  void ranged(std::string_view name, int& v, int lo, int hi);

  // How many items follow: `n` when writing, the number read (at most `max`, and no more than
  // the bytes left could hold at `min_bytes` each) when reading.
  size_t count(std::string_view name, size_t n, size_t max, size_t min_bytes = 1);
  // A list of items, each listed by `each(archive, item)`.
  template <class Seq, class F>
  void sequence(std::string_view name, Seq& items, size_t max, F&& each) {
    if (mode_ == Mode::layout) {
      typename Seq::value_type one{};
      note(name, "[");
      each(*this, one);
      note(name, "]");
      return;
    }
    const size_t n = count(name, items.size(), max);
    if (reading()) {
      items.clear();
      items.resize(n);
    }
    for (auto& item : items) each(*this, item);
  }

  // Reading: throws SnapshotError unless every byte has been read.
  void expect_end() const;
  // Writing: the bytes with their checksum.
  std::string finish();
  std::uint64_t hash() const { return hash_; }
  // Layout: "name:type;" for each field in order.
  const std::string& layout_text() const { return out_; }
  // Throws SnapshotError with `what` and where in the bytes it was found.
  [[noreturn]] void fail(const std::string& what) const;

 private:
  explicit Archive(Mode mode) : mode_(mode) {}
  void note(std::string_view name, std::string_view type);
  void put_u64(std::uint64_t v);
  std::uint64_t get_u64();
  void put_raw(std::uint64_t v);
  std::uint64_t get_raw();
  std::string_view get_bytes(size_t n);
  void set_kinds(std::span<const KindId> kinds);
  // Mixes in the hash of the image or kind `id` (none: 0), each taken once by `hash_of`.
  template <class Hash>
  void hash_name(std::vector<std::uint64_t>& cache, int id, Hash&& hash_of);

  Mode mode_;
  std::string out_;
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  const char* begin_ = nullptr;
  std::uint64_t hash_ = 0;
  ImageCatalog* images_ = nullptr;
  std::vector<KindId> kinds_;          // place -> kind
  std::vector<std::uint32_t> places_;  // kind -> place + 1, 0 for none
  // Images met so far: by place in the snapshot (reading), or by id (writing: place + 1).
  std::vector<ImageId> image_list_;
  std::vector<std::uint32_t> image_places_;
  std::vector<std::uint64_t> image_hashes_;  // hashing: by id, 0 when not yet taken
  std::vector<std::uint64_t> kind_hashes_;   // hashing: by kind, 0 when not yet taken
};

}  // namespace virus
