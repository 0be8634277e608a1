#pragma once
// Player ids, secret tokens and tags: random, url-safe, and only the token's hash is kept.
#include <string>
#include <string_view>

#include "storage.h"

namespace board {

inline constexpr std::size_t kPlayerIdLength = 22;  // 16 random bytes
inline constexpr std::size_t kTokenLength = 43;     // 32 random bytes
inline constexpr std::size_t kTagLength = 4;
inline constexpr std::string_view kTagAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Throws when libsodium cannot start; call once before serving.
void init_crypto();

std::string new_player_id();
std::string new_token();
std::string new_tag();

// Url-safe base64 without padding, of exactly `length` characters.
bool is_url_safe(std::string_view s, std::size_t length);
TokenHash hash_token(std::string_view token);
// Constant-time, so the answer's timing tells nothing about how much of a hash matched.
bool same_hash(const TokenHash& a, const TokenHash& b);

}  // namespace board
