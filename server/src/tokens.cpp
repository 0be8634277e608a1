/*
 * Draws random ids, tokens and tags from libsodium and hashes or checks the ones that come back.
 * init_crypto has to succeed before the rest is used.
 */
#include "tokens.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace board {

void init_crypto() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
}

namespace {
std::string random_url_safe(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // ENCODED_LEN counts a closing zero: 16 bytes give 22 characters plus 1, so out holds 23 until
  // the resize.
  std::string out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.size() - 1);  // the terminating zero
  sodium_memzero(raw.data(), raw.size());
  return out;
}
}  // namespace

std::string new_player_id() {
  return random_url_safe(16);
}
std::string new_token() {
  return random_url_safe(32);
}

std::string new_tag() {
  std::string tag(kTagLength, ' ');
  // randombytes_uniform(32) gives 0 to 31 with equal chance, each an index into the alphabet.
  for (char& c : tag)
    c = kTagAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kTagAlphabet.size()))];
  return tag;
}

bool is_url_safe(std::string_view s, std::size_t length) {
  if (s.size() != length) return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

TokenHash hash_token(std::string_view token) {
  TokenHash h{};
  // The null key of length 0 makes the hash unkeyed: equal tokens give equal hashes, which lookup
  // by hash needs.
  crypto_generichash(h.data(), h.size(), reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  return h;
}

bool same_hash(const TokenHash& a, const TokenHash& b) {
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace board
