// Connect tokens that let a matched player into one dedicated server. The services sign them with
// that server's key; the server's admission checks them. No HTTP here, so the netcode can link it.
#pragma once

#include "engine/net/ConnectToken.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bm::services {

// Token text: "BMCT2." + base64url(token bytes), base64url without padding, where the token bytes
// are the netcode's binary connect token (engine/net/ConnectToken.h): server IPv4 address and port
// and expiry in the clear but authenticated; player id and nonce encrypted for that server
// (XChaCha20-Poly1305 with the server's 32-byte key), so only the server can read them. The client
// decodes the text with DecodeText and hands the bytes to the netcode's connect.
// Keys travel as 64 lowercase hex digits. The nonce is unique per token so that admission can
// refuse a second use of one token until it expires; a token lives at most
// kMaxConnectTokenSeconds, and servers refuse one that expires further ahead.
inline constexpr std::string_view kConnectTokenPrefix = "BMCT2.";
inline constexpr int64_t kMaxConnectTokenSeconds = static_cast<int64_t>(bm::ConnectToken::MaxLifetimeSeconds);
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

enum class ConnectTokenError { None, Malformed, BadSignature, Expired, WrongServer, TooLongLived };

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

    // Seals claims for the server holding key; an empty nonce is replaced by a fresh random one.
    // Empty when the claims cannot be carried (a player id over 61 bytes or not UTF-8, an address
    // that is not IPv4).
    static std::string Issue(const ConnectKey& key, ConnectTokenClaims claims);

    // The token bytes inside a token text; nullopt for anything that is not one.
    static std::optional<std::vector<uint8_t>> DecodeText(std::string_view token);

    // Checks authenticity, expiry (now < exp <= now + kMaxConnectTokenSeconds) and that the token
    // names this server's address and port.
    static ConnectTokenCheck Verify(std::string_view token, const ConnectKey& key,
                                    std::string_view expectedAddress, uint16_t expectedPort,
                                    int64_t nowUnix);

    static std::string_view ErrorName(ConnectTokenError error);
};

}  // namespace bm::services
