// Connect tokens that let a matched player into one dedicated server. The services sign them with
// that server's key; the server's admission checks them. No HTTP here, so the netcode can link it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bm::services {

// Token text: "BMCT1." + base64url(token bytes), base64url without padding, where the token bytes
// are the netcode's signed binary connect token (engine/net/ConnectToken.h: player id, server IPv4
// address and port, expiry, nonce, HMAC-SHA-512-256 with the server's 32-byte key). The client
// decodes the text with DecodeText and hands the bytes to the netcode's connect.
// Keys travel as 64 lowercase hex digits. The nonce is unique per token so that admission can
// refuse a second use of one token until it expires.
inline constexpr std::string_view kConnectTokenPrefix = "BMCT1.";
inline constexpr size_t kConnectKeyBytes = 32;
inline constexpr size_t kMaxConnectTokenLength = 2048;

using ConnectKey = std::array<unsigned char, kConnectKeyBytes>;

struct ConnectTokenClaims {
    std::string playerId;
    std::string address;
    uint16_t port = 0;
    int64_t expiresAtUnix = 0;
    std::string nonce;
};

enum class ConnectTokenError { None, Malformed, BadSignature, Expired, WrongServer };

struct ConnectTokenCheck {
    ConnectTokenError error = ConnectTokenError::Malformed;
    ConnectTokenClaims claims;  // filled only when error is None
    bool Ok() const { return error == ConnectTokenError::None; }
};

class ConnectToken {
public:
    static ConnectKey GenerateKey();
    static std::string KeyToHex(const ConnectKey& key);
    static std::optional<ConnectKey> KeyFromHex(std::string_view hex);

    // Signs claims; an empty nonce is replaced by a fresh random one. Empty when the claims cannot
    // be carried (a player id over 61 bytes or not UTF-8, an address that is not IPv4).
    static std::string Issue(const ConnectKey& key, ConnectTokenClaims claims);

    // The token bytes inside a token text; nullopt for anything that is not one.
    static std::optional<std::vector<uint8_t>> DecodeText(std::string_view token);

    // Checks signature, expiry (exp > now) and that the token names this server's address and port.
    static ConnectTokenCheck Verify(std::string_view token, const ConnectKey& key,
                                    std::string_view expectedAddress, uint16_t expectedPort,
                                    int64_t nowUnix);

    static std::string_view ErrorName(ConnectTokenError error);
};

}  // namespace bm::services
