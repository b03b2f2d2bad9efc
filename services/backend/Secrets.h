// Random tokens and ids, token hashing and constant-time secret comparison (libsodium).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bm::services {

class Secrets {
public:
    // 32 random bytes as base64url: handed out once, never stored.
    static std::string NewSessionToken();
    // Hex of a 32-byte BLAKE2b hash; what the store keeps in place of a token or an install id.
    static std::string Hash(std::string_view text);
    static std::string RandomHex(size_t bytes);
    // Uniform in [0, bound).
    static uint32_t RandomBelow(uint32_t bound);
    // Compares two secrets without leaking where they differ; an empty expected secret never matches.
    static bool Equal(std::string_view given, std::string_view expected);
};

}  // namespace bm::services
