// Connect tokens: the matchmaker's proof that a player may join one server until a deadline.
//
// Binary layout (all integers little-endian), signed with crypto_auth (HMAC-SHA512-256):
//   offset  size  field
//   0       1     version (1)
//   1       1     player id length n (0..61)
//   2       n     player id, UTF-8
//   2+n     4     server IPv4 address, in dotted order (a.b.c.d -> a, b, c, d)
//   6+n     2     server port
//   8+n     8     expiry, unix seconds
//   16+n    16    nonce (random, unique per token)
//   32+n    32    MAC over bytes [0, 32+n) with the server's 32-byte key
// The whole token is therefore 64 + n bytes (64..125).
#pragma once

#include "engine/net/Endpoint.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

using ConnectTokenKey = std::array<uint8_t, 32>;
using ConnectTokenNonce = std::array<uint8_t, 16>;

enum class ConnectTokenError {
    None,
    Malformed,      // wrong size, version or player id
    BadSignature,   // MAC does not match the key
    Expired,
    WrongServer,    // address or port is not this server's
    Replayed,       // nonce seen before within its lifetime
    TooManyTokens,  // the replay table is full of live nonces
};

const char* ToString(ConnectTokenError error);

struct ConnectToken {
    static constexpr uint8_t Version = 1;
    static constexpr size_t MaxPlayerIdBytes = 61;
    static constexpr size_t MacBytes = 32;
    static constexpr size_t MinSize = 64;
    static constexpr size_t MaxSize = MinSize + MaxPlayerIdBytes;

    std::string playerId;
    Endpoint server;  // IPv4 only
    uint64_t expiryUnixSeconds = 0;
    ConnectTokenNonce nonce{};

    // Signs the token with key; nullopt when the player id is too long or not UTF-8, or the server
    // endpoint is not IPv4.
    std::optional<std::vector<uint8_t>> Encode(const ConnectTokenKey& key) const;
    // Checks layout and signature only (expiry, server and replay are ConnectTokenVerifier's).
    static std::optional<ConnectToken> Decode(std::span<const uint8_t> bytes, const ConnectTokenKey& key,
                                              ConnectTokenError* error = nullptr);
    static ConnectTokenNonce RandomNonce();
};

// 64 hex digits (either case) to a key; nullopt for anything else. Keys come from settings or the
// environment; this never logs the text it is given.
std::optional<ConnectTokenKey> ParseConnectTokenKey(std::string_view hex);
// Reads and parses the named environment variable.
std::optional<ConnectTokenKey> ConnectTokenKeyFromEnvironment(const char* variable);

bool IsValidUtf8(std::string_view text);

}  // namespace bm
