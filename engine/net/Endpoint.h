// A network address and port (IPv4 or IPv6) as the transport and the game's settings name it.
// Parsing and text form are strict so that a bad address from a command line or a service answer
// is refused where it enters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bm {

enum class AddressFamily : uint8_t { None = 0, IPv4 = 1, IPv6 = 2 };

class Endpoint {
public:
    // The default value is the all-zero invalid endpoint.
    Endpoint() = default;

    static Endpoint AnyIpv4(uint16_t port = 0);
    static Endpoint LoopbackIpv4(uint16_t port = 0);
    static Endpoint AnyIpv6(uint16_t port = 0);
    static Endpoint LoopbackIpv6(uint16_t port = 0);
    // Four address bytes in the order they are written in dotted text.
    static Endpoint FromIpv4(std::array<uint8_t, 4> address, uint16_t port);

    // Dotted-quad IPv4 or RFC 4291 IPv6 text (no brackets, no zone); nullopt when it does not parse
    // as the requested family.
    static std::optional<Endpoint> Parse(std::string_view address, uint16_t port,
                                         AddressFamily family = AddressFamily::IPv4);
    static bool TryParse(std::string_view address, uint16_t port, Endpoint& endpoint,
                         AddressFamily family = AddressFamily::IPv4);

    bool IsValid() const { return family_ != AddressFamily::None; }
    bool IsAny() const;
    bool IsLoopback() const;
    AddressFamily Family() const { return family_; }
    uint16_t Port() const { return port_; }
    Endpoint WithPort(uint16_t port) const;

    // IPv4 only: the address as a host-order integer (127.0.0.1 is 0x7f000001).
    uint32_t Ipv4HostOrder() const;
    const std::array<uint8_t, 16>& RawAddress() const { return address_; }

    // "127.0.0.1", "::1"; empty for an invalid endpoint.
    std::string AddressText() const;
    // "127.0.0.1:7979", "[::1]:7979", "invalid" for an invalid endpoint.
    std::string ToString() const;

    friend bool operator==(const Endpoint&, const Endpoint&) = default;

private:
    AddressFamily family_ = AddressFamily::None;
    uint16_t port_ = 0;
    std::array<uint8_t, 16> address_{};
};

}  // namespace bm
