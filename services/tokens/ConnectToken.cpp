// Connect token issue and verification (format in ConnectToken.h).
#include "services/tokens/ConnectToken.h"

#include "engine/net/ConnectToken.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace bm::services {
namespace {

// Converts between claims and token text by wrapping the netcode's bm::ConnectToken. Issue fills
// one in, seals it with the key and writes the bytes as prefixed base64url; Verify goes the other
// way through DecodeText and Decode, then checks the claims against the clock and the expected
// server. libsodium must be initialised before use, so the methods that call it start with
// EnsureSodium, and Verify gets it through DecodeText. Repeated initialisation is harmless, as
// sodium_init returns 1 when already done; only a negative result throws.
void EnsureSodium() {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium failed to initialise");
    }
}

// The encoded length from libsodium counts the terminating NUL, so the string is cut back to the
// text itself. Four bytes, for example, need a buffer of 7 and leave 6 characters.
std::string ToBase64Url(const unsigned char* data, size_t size) {
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string out(sodium_base64_encoded_len(size, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, variant);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// Four characters carry three bytes, and the extra 3 covers rounding. Because an end pointer is
// passed, libsodium stops at the first foreign character and still reports success, so comparing
// end with the end of the text is what refuses trailing junk.
std::optional<std::vector<unsigned char>> FromBase64Url(std::string_view text) {
    std::vector<unsigned char> out(text.size() * 3 / 4 + 3);
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

}  // namespace

ConnectKey ConnectToken::GenerateKey() {
    EnsureSodium();
    ConnectKey key{};
    crypto_auth_keygen(key.data());
    return key;
}

std::string ConnectToken::KeyToHex(const ConnectKey& key) {
    EnsureSodium();
    // sodium_bin2hex also writes a NUL: 32 key bytes need 65 characters, and pop_back drops the
    // last.
    std::string hex(key.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), key.data(), key.size());
    hex.pop_back();
    return hex;
}

std::optional<ConnectKey> ConnectToken::KeyFromHex(std::string_view hex) {
    EnsureSodium();
    if (hex.size() != kConnectKeyBytes * 2) return std::nullopt;
    ConnectKey key{};
    size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium_hex2bin stops quietly at the first character that is not a hex
    // digit. The length and end checks turn such a partial key into a refusal.
    if (sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, &end) != 0 ||
        length != key.size() || end != hex.data() + hex.size()) {
        return std::nullopt;
    }
    return key;
}

std::string ConnectToken::Issue(const ConnectKey& key, ConnectTokenClaims claims) {
    EnsureSodium();
    bm::ConnectToken token;
    token.playerId = std::move(claims.playerId);
    const auto server = bm::Endpoint::Parse(claims.address, claims.port);
    if (!server || server->Family() != bm::AddressFamily::IPv4) return {};
    token.server = *server;
    // A negative time cast straight to unsigned would become an expiry in the far future; as 0 it
    // is long past.
    token.expiryUnixSeconds = claims.expiresAtUnix > 0 ? static_cast<uint64_t>(claims.expiresAtUnix) : 0;
    // The given nonce is used only when it is hex of exactly the right length. Anything else, the
    // empty string included, is replaced by a random nonce without an error.
    if (claims.nonce.size() == token.nonce.size() * 2) {
        size_t length = 0;
        if (sodium_hex2bin(token.nonce.data(), token.nonce.size(), claims.nonce.data(), claims.nonce.size(),
                           nullptr, &length, nullptr) != 0 || length != token.nonce.size()) {
            token.nonce = bm::ConnectToken::RandomNonce();
        }
    } else {
        token.nonce = bm::ConnectToken::RandomNonce();
    }
    const auto bytes = token.Encode(key);
    if (!bytes) return {};
    return std::string(kConnectTokenPrefix) + ToBase64Url(bytes->data(), bytes->size());
}

std::optional<std::vector<uint8_t>> ConnectToken::DecodeText(std::string_view token) {
    EnsureSodium();
    // The limit covers the whole text, prefix included, and is checked first so that an oversized
    // text never sizes the decode buffer.
    if (token.size() > kMaxConnectTokenLength || !token.starts_with(kConnectTokenPrefix)) return std::nullopt;
    return FromBase64Url(token.substr(kConnectTokenPrefix.size()));
}

// The result starts as Malformed with empty claims, and claims are moved in only at the end, so
// each early return is a refusal that reveals nothing. Decoding comes before the claim checks: a
// token under the wrong key is BadSignature even if it has also expired.
ConnectTokenCheck ConnectToken::Verify(std::string_view token, const ConnectKey& key,
                                       std::string_view expectedAddress, uint16_t expectedPort,
                                       int64_t nowUnix) {
    ConnectTokenCheck check;
    const auto bytes = DecodeText(token);
    if (!bytes) return check;
    bm::ConnectTokenError error = bm::ConnectTokenError::None;
    const auto decoded = bm::ConnectToken::Decode(*bytes, key, &error);
    if (!decoded) {
        check.error = error == bm::ConnectTokenError::BadSignature ? ConnectTokenError::BadSignature
                                                                    : ConnectTokenError::Malformed;
        return check;
    }
    ConnectTokenClaims claims;
    claims.playerId = decoded->playerId;
    claims.address = decoded->server.AddressText();
    claims.port = decoded->server.Port();
    // An expiry too large for int64_t turns negative here and is then refused as expired.
    claims.expiresAtUnix = static_cast<int64_t>(decoded->expiryUnixSeconds);
    char hex[sizeof decoded->nonce * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, decoded->nonce.data(), decoded->nonce.size());
    claims.nonce = hex;
    // The expiry second itself is already too late: with expiry 1'000'100, a token passes at
    // 1'000'099 and fails at 1'000'100.
    if (claims.expiresAtUnix <= nowUnix) {
        check.error = ConnectTokenError::Expired;
        return check;
    }
    if (claims.expiresAtUnix - nowUnix > kMaxConnectTokenSeconds) {
        check.error = ConnectTokenError::TooLongLived;
        return check;
    }
    // Addresses are compared as text, so expectedAddress must be spelled the way AddressText
    // writes it.
    if (claims.address != expectedAddress || claims.port != expectedPort) {
        check.error = ConnectTokenError::WrongServer;
        return check;
    }
    check.error = ConnectTokenError::None;
    check.claims = std::move(claims);
    return check;
}

std::string_view ConnectToken::ErrorName(ConnectTokenError error) {
    switch (error) {
        case ConnectTokenError::None: return "none";
        case ConnectTokenError::Malformed: return "malformed";
        case ConnectTokenError::BadSignature: return "bad signature";
        case ConnectTokenError::Expired: return "expired";
        case ConnectTokenError::WrongServer: return "wrong server";
        case ConnectTokenError::TooLongLived: return "expires too far ahead";
    }
    return "unknown";
}

}  // namespace bm::services
