// Development platform-code verifier.
#include "services/backend/PlatformVerifier.h"

#include <sodium.h>

#include <charconv>
#include <stdexcept>

namespace bm::services {
namespace {

// Makes and checks development sign-in codes of the form expiry, dot, hex MAC. MakeCode and Verify
// both build their text with Message and authenticate it with MacHex, so a change to either helper
// invalidates codes already issued. Verify rejects cheap failures first and recomputes the MAC
// only for a code whose expiry parses and lies in range.
std::string MacHex(const std::string& key, const std::string& message) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    unsigned char derived[crypto_auth_KEYBYTES];
    // crypto_auth takes a key of one fixed length, so hashing lets the configured key have any
    // length.
    crypto_generichash(derived, sizeof derived, reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                       nullptr, 0);
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(message.data()), message.size(), derived);
    char hex[sizeof mac * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    return hex;
}

std::string Message(const std::string& provider, const std::string& accountId, int64_t expires) {
    return "brackmoor-dev|" + provider + "|" + accountId + "|" + std::to_string(expires);
}

}  // namespace

DevPlatformVerifier::DevPlatformVerifier(std::string key) : key_(std::move(key)) {}

std::string DevPlatformVerifier::MakeCode(const std::string& key, const std::string& provider,
                                          const std::string& accountId, int64_t expiresUnix) {
    return std::to_string(expiresUnix) + "." + MacHex(key, Message(provider, accountId, expiresUnix));
}

std::optional<std::string> DevPlatformVerifier::Verify(const std::string& provider, const std::string& accountId,
                                                       const std::string& code, int64_t nowUnix) {
    if (key_.empty()) return std::nullopt;
    const size_t dot = code.find('.');
    if (dot == std::string::npos) return std::nullopt;
    int64_t expires = 0;
    const auto [end, ec] = std::from_chars(code.data(), code.data() + dot, expires);
    if (ec != std::errc() || end != code.data() + dot) return std::nullopt;
    // With nowUnix at 1,000,000 the accepted expiries run from 1,000,001 to 1,086,400.
    if (expires <= nowUnix || expires > nowUnix + 86'400) return std::nullopt;
    const std::string expected = MacHex(key_, Message(provider, accountId, expires));
    const std::string given = code.substr(dot + 1);
    // sodium_memcmp reads the same number of bytes from both buffers, so the sizes must match
    // first.
    if (given.size() != expected.size() || sodium_memcmp(given.data(), expected.data(), expected.size()) != 0) {
        return std::nullopt;
    }
    return accountId;
}

}  // namespace bm::services
