// Endpoint parsing and text through the system's inet_pton/inet_ntop, which are strict.
#include "engine/net/Endpoint.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace bm {

// Builds, parses, classifies and prints address-and-port values. Both families share address_,
// which holds bytes in network order: IPv4 uses the first four and IPv6 all sixteen. The factories
// start from a default endpoint and set only what differs, so they depend on its address being all
// zero. family_ decides how the bytes are read, and an endpoint with neither family counts as
// invalid.
Endpoint Endpoint::AnyIpv4(uint16_t port) {
    Endpoint e;
    e.family_ = AddressFamily::IPv4;
    e.port_ = port;
    return e;
}

Endpoint Endpoint::LoopbackIpv4(uint16_t port) { return FromIpv4({127, 0, 0, 1}, port); }

Endpoint Endpoint::AnyIpv6(uint16_t port) {
    Endpoint e;
    e.family_ = AddressFamily::IPv6;
    e.port_ = port;
    return e;
}

Endpoint Endpoint::LoopbackIpv6(uint16_t port) {
    Endpoint e = AnyIpv6(port);
    e.address_[15] = 1;
    return e;
}

Endpoint Endpoint::FromIpv4(std::array<uint8_t, 4> address, uint16_t port) {
    Endpoint e = AnyIpv4(port);
    std::copy(address.begin(), address.end(), e.address_.begin());
    return e;
}

std::optional<Endpoint> Endpoint::Parse(std::string_view address, uint16_t port, AddressFamily family) {
    Endpoint e;
    if (!TryParse(address, port, e, family)) return std::nullopt;
    return e;
}

bool Endpoint::TryParse(std::string_view address, uint16_t port, Endpoint& endpoint, AddressFamily family) {
    // inet_pton needs a terminated string; anything longer than the longest IPv6 text is bad anyway.
    char text[INET6_ADDRSTRLEN + 1];
    // The size must stay below the buffer's, leaving one byte for the terminator.
    if (address.empty() || address.size() >= sizeof(text)) return false;
    std::memcpy(text, address.data(), address.size());
    text[address.size()] = '\0';

    // Filled in locally and copied out only on success, so a failed parse leaves the caller's
    // endpoint unchanged.
    Endpoint e;
    e.port_ = port;
    if (family == AddressFamily::IPv4) {
        in_addr a{};
        if (inet_pton(AF_INET, text, &a) != 1) return false;
        e.family_ = AddressFamily::IPv4;
        std::memcpy(e.address_.data(), &a, 4);
    } else if (family == AddressFamily::IPv6) {
        in6_addr a{};
        if (inet_pton(AF_INET6, text, &a) != 1) return false;
        e.family_ = AddressFamily::IPv6;
        std::memcpy(e.address_.data(), &a, 16);
    } else {
        return false;
    }
    endpoint = e;
    return true;
}

bool Endpoint::IsAny() const {
    // Without this check an invalid endpoint with a zero address would pass as the any-address.
    if (!IsValid()) return false;
    return std::all_of(address_.begin(), address_.end(), [](uint8_t b) { return b == 0; });
}

bool Endpoint::IsLoopback() const {
    if (family_ == AddressFamily::IPv4) return address_[0] == 127;
    if (family_ == AddressFamily::IPv6) {
        for (size_t i = 0; i < 15; ++i)
            if (address_[i] != 0) return false;
        return address_[15] == 1;
    }
    return false;
}

Endpoint Endpoint::WithPort(uint16_t port) const {
    Endpoint e = *this;
    e.port_ = port;
    return e;
}

uint32_t Endpoint::Ipv4HostOrder() const {
    if (family_ != AddressFamily::IPv4) return 0;
    return (uint32_t{address_[0]} << 24) | (uint32_t{address_[1]} << 16) | (uint32_t{address_[2]} << 8) |
           uint32_t{address_[3]};
}

std::string Endpoint::AddressText() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (family_ == AddressFamily::IPv4) {
        inet_ntop(AF_INET, address_.data(), text, sizeof(text));
    } else if (family_ == AddressFamily::IPv6) {
        inet_ntop(AF_INET6, address_.data(), text, sizeof(text));
    }
    // Stays empty for an invalid endpoint, as the buffer starts zeroed.
    return text;
}

std::string Endpoint::ToString() const {
    if (family_ == AddressFamily::IPv4) return fmt::format("{0}:{1}", AddressText(), port_);
    // Brackets separate the port from the address's own colons, as in [::1]:80.
    if (family_ == AddressFamily::IPv6) return fmt::format("[{0}]:{1}", AddressText(), port_);
    return "invalid";
}

}  // namespace bm
