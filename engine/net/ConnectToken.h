// Connect tokens: the matchmaker's proof that a player may join one server until a deadline.
//
// Binary layout (all integers little-endian); the public part is authenticated, the private part
// encrypted for the server it names, both with XChaCha20-Poly1305 (crypto_aead_xchacha20poly1305_ietf)
// under that server's 32-byte key:
//   offset  size    field
//   public (additional data)
//   0       1       version (2)
//   1       4       server IPv4 address, in dotted order (a.b.c.d -> a, b, c, d)
//   5       2       server port
//   7       8       expiry, unix seconds
//   15      24      AEAD nonce (random)
//   private (ciphertext of n + 17 bytes, then the 16-byte tag)
//   39      1       player id length n (0..61)
//   40      n       player id, UTF-8
//   40+n    16      token nonce (random, unique per token: the replay check's key)
//   56+n    16      tag
// The whole token is therefore 72 + n bytes (72..133). Only the server's key holder can read who
// the token is for.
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
    TooLongLived,   // expires further ahead than ConnectToken::MaxLifetimeSeconds
};

const char* ToString(ConnectTokenError error);

struct ConnectToken {
    static constexpr uint8_t Version = 2;
    static constexpr size_t MaxPlayerIdBytes = 61;
    static constexpr size_t PublicBytes = 39;
    static constexpr size_t TagBytes = 16;
    static constexpr size_t MinSize = PublicBytes + 1 + 16 + TagBytes;
    static constexpr size_t MaxSize = MinSize + MaxPlayerIdBytes;
    // Servers refuse a token that expires further ahead than this: a nonce is remembered until its
    // token expires, and a token must not stay usable for long if it leaks.
    static constexpr uint64_t MaxLifetimeSeconds = 600;

    std::string playerId;
    Endpoint server;  // IPv4 only
    uint64_t expiryUnixSeconds = 0;
    ConnectTokenNonce nonce{};

    // Seals the token for the server holding key; nullopt when the player id is too long or not
    // UTF-8, or the server endpoint is not IPv4.
    std::optional<std::vector<uint8_t>> Encode(const ConnectTokenKey& key) const;
    // Checks layout and authenticity and opens the private part (expiry, server and replay are
    // ConnectTokenVerifier's); BadSignature for a token sealed with another key or altered.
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
