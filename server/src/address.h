#pragma once
// Who a request comes from: the peer, or the client a trusted proxy names in X-Forwarded-For.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// An address or a block of them ("10.0.0.1", "::1", "192.168.0.0/16", "fd00::/8").
struct Network {
  std::array<std::uint8_t, 16> bytes{};  // IPv4 as IPv4-mapped IPv6
  int prefix = 128;
  bool contains(const std::array<std::uint8_t, 16>& addr) const;
};
std::optional<Network> parse_network(std::string_view text);
std::optional<std::array<std::uint8_t, 16>> parse_address(std::string_view text);

class ProxyTrust {
 public:
  ProxyTrust() = default;
  // Throws std::invalid_argument on a malformed entry.
  explicit ProxyTrust(const std::vector<std::string>& networks);
  bool empty() const { return networks_.empty(); }
  bool trusted(std::string_view addr) const;
  // Walks X-Forwarded-For from the right while the hop that added an entry is trusted; the
  // first address not added by a trusted hop is the client. Anything malformed stops the walk.
  std::string client(const std::string& peer, std::string_view forwarded_for) const;

 private:
  std::vector<Network> networks_;
};

// The key limits are kept under: the address itself for IPv4, its /64 for IPv6, since one
// subscriber is usually handed a whole /64.
std::string limit_key(std::string_view addr);

}  // namespace board
