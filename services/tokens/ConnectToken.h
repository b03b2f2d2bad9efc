// Connect tokens that let a matched player into one dedicated server. The services sign them with
// that server's key; the server's admission checks them. No HTTP here, so the netcode can link it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bm::services {

// Token text: "BMCT1." + base64url(payload) + "." + base64url(mac), base64url without padding.
// payload: compact JSON object {"pid": player id, "addr": server address, "port": server port,
//          "exp": expiry in Unix seconds (UTC), "nonce": 32 lowercase hex digits (16 random bytes)}.
// mac:     HMAC-SHA-512-256 (libsodium crypto_auth) keyed with the server's 32-byte connect key,
//          over the ASCII text "BMCT1." + base64url(payload), i.e. everything before the last ".".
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

    // Signs claims; an empty nonce is replaced by a fresh random one.
    static std::string Issue(const ConnectKey& key, ConnectTokenClaims claims);

    // Checks signature, expiry (exp > now) and that the token names this server's address and port.
    static ConnectTokenCheck Verify(std::string_view token, const ConnectKey& key,
                                    std::string_view expectedAddress, uint16_t expectedPort,
                                    int64_t nowUnix);

    static std::string_view ErrorName(ConnectTokenError error);
};

}  // namespace bm::services
