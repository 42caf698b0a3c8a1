/*
 * Builds a copy of the connection settings that points at another server, given text of the form
 * "host", "host:port" or "host:port:tunnel". The host replaces the name field. It also fills the
 * address field, but only when the host is dotted numeric text. The port field packs the game port
 * into its low 16 bits and the tunnel port into its high 16 bits; a missing tunnel port keeps the
 * stored one.
 */
#include "online/ServerOverride.h"

#include <cstring>

namespace {

std::optional<uint32_t> port(std::string_view text) {
  // At most five digits keeps the value below 100000, so it cannot overflow; "70000" and "0" are
  // still refused below.
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return value;
}

bool dotted(std::string_view host) {
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

}  // namespace

std::optional<NetClientParams> overrideServer(const NetClientParams& params, std::string_view text) {
  std::string_view host = text.substr(0, text.find(':'));
  std::string_view rest = host.size() < text.size() ? text.substr(host.size() + 1) : std::string_view();
  // The host must leave room in the name field for at least one zero byte.
  if (host.empty() || host.size() >= sizeof params.dns) return std::nullopt;
  for (unsigned char c : host) {
    if (c <= ' ' || c == 0x7F || c == '/' || c == '@') return std::nullopt;
  }
  NetClientParams result = params;
  std::memset(result.dns, 0, sizeof result.dns);
  std::memcpy(result.dns, host.data(), host.size());
  // The address field holds only dotted IPv4 text.
  std::memset(result.ip, 0, sizeof result.ip);
  if (dotted(host) && host.size() < sizeof result.ip) std::memcpy(result.ip, host.data(), host.size());
  // A bare host keeps both stored ports.
  if (host.size() == text.size()) return result;
  std::string_view gamePort = rest.substr(0, rest.find(':'));
  auto game = port(gamePort);
  if (!game) return std::nullopt;
  uint32_t tunnel = result.port >> 16;
  if (gamePort.size() < rest.size()) {
    auto given = port(rest.substr(gamePort.size() + 1));
    if (!given) return std::nullopt;
    tunnel = *given;
  }
  // "h:5000:6000" gives 5000 | 6000 << 16 = 393221000.
  result.port = *game | (tunnel << 16);
  return result;
}
