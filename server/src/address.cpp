/*
 * Parses addresses and networks into one 16-byte form, IPv4 mapped into IPv6, so one comparison
 * serves both. ProxyTrust keeps the parsed networks and uses them to find the client behind a
 * chain of proxies; limit_key then turns an address into the key its limits are counted under.
 */
#include "address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace board {

std::optional<std::array<std::uint8_t, 16>> parse_address(std::string_view text) {
  std::array<std::uint8_t, 16> out{};
  // inet_pton needs a terminated string, which a view does not promise.
  std::string s(text);
  in_addr v4{};
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    out[10] = out[11] = 0xff;
    std::memcpy(out.data() + 12, &v4, 4);
    return out;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
    std::memcpy(out.data(), &v6, 16);
    return out;
  }
  return std::nullopt;
}

namespace {
bool is_v4(const std::array<std::uint8_t, 16>& a) {
  for (std::size_t i = 0; i < 10; ++i)
    if (a[i] != 0) return false;
  return a[10] == 0xff && a[11] == 0xff;
}
}  // namespace

// Compares a byte at a time. For prefix 20, two bytes are compared whole, then n is 4 and the mask
// 0xf0. Prefix 0 matches every address.
bool Network::contains(const std::array<std::uint8_t, 16>& addr) const {
  for (int bit = 0; bit < prefix; bit += 8) {
    int n = std::min(8, prefix - bit);
    auto mask = static_cast<std::uint8_t>(0xff << (8 - n));
    auto i = static_cast<std::size_t>(bit / 8);
    if ((addr[i] & mask) != (bytes[i] & mask)) return false;
  }
  return true;
}

std::optional<Network> parse_network(std::string_view text) {
  auto slash = text.find('/');
  auto addr = parse_address(text.substr(0, slash));
  if (!addr) return std::nullopt;
  // Without a slash the network is a single address.
  Network n{*addr, 128};
  bool v4 = is_v4(*addr);
  if (slash != std::string_view::npos) {
    std::string_view len = text.substr(slash + 1);
    int p = -1;
    auto [end, ec] = std::from_chars(len.data(), len.data() + len.size(), p);
    // The whole text after the slash must be a number: from_chars alone would accept "8x" and
    // "-1".
    if (len.empty() || ec != std::errc() || end != len.data() + len.size() || p < 0 ||
        p > (v4 ? 32 : 128))
      return std::nullopt;
    n.prefix = v4 ? p + 96 : p;
  }
  return n;
}

ProxyTrust::ProxyTrust(const std::vector<std::string>& networks) {
  for (const auto& text : networks) {
    auto n = parse_network(text);
    if (!n) throw std::invalid_argument("not an address or network: " + text);
    networks_.push_back(*n);
  }
}

bool ProxyTrust::trusted(std::string_view addr) const {
  auto a = parse_address(addr);
  if (!a) return false;
  for (const auto& n : networks_)
    if (n.contains(*a)) return true;
  return false;
}

std::string ProxyTrust::client(const std::string& peer, std::string_view forwarded_for) const {
  std::string current = peer;
  // With the header "a, b, c" and a trusted peer, c is taken first; if c is trusted too, b
  // follows. If b is not, b is the answer and a, which b could have made up, is never read.
  while (trusted(current) && !forwarded_for.empty()) {
    auto comma = forwarded_for.rfind(',');
    std::string_view entry =
        comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1);
    forwarded_for = comma == std::string_view::npos ? "" : forwarded_for.substr(0, comma);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
      entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    // The last good address stands.
    if (!parse_address(entry)) break;
    current = std::string(entry);
  }
  return current;
}

std::string limit_key(std::string_view addr) {
  auto a = parse_address(addr);
  // Text that is no address serves as its own key.
  if (!a) return std::string(addr);
  char buf[INET6_ADDRSTRLEN];
  if (is_v4(*a)) {
    inet_ntop(AF_INET, a->data() + 12, buf, sizeof buf);
    return buf;
  }
  // Keeps the first 8 bytes and zeroes the rest, so a whole /64 shares one key.
  std::array<std::uint8_t, 16> net{};
  std::memcpy(net.data(), a->data(), 8);
  inet_ntop(AF_INET6, net.data(), buf, sizeof buf);
  return std::string(buf) + "/64";
}

}  // namespace board
