// Token encoding and MAC checks on libsodium.
#include "engine/net/ConnectToken.h"

#include "engine/net/DataStreamReader.h"
#include "engine/net/DataStreamWriter.h"

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace bm {

namespace {
// Seals connect tokens into bytes and opens them again with XChaCha20-Poly1305. Version, server
// address, port, expiry and cipher nonce stay readable but are authenticated; the player id and
// the token's own nonce are encrypted. Encode and Decode must agree on this layout byte for byte.
// Decode returns expiry and server without judging them, so comparing them is left to the caller.
// Keys are parsed from hex text, and whatever calls libsodium initialises it first.
void EnsureSodium() {
    static std::once_flag once;
    // Concurrent first callers wait here until initialisation is done. sodium_init returns 1 when
    // the library was already set up, so only a negative result is a failure.
    std::call_once(once, [] {
        if (sodium_init() < 0) std::abort();  // no safe way to run without a working RNG
    });
}
}  // namespace

const char* ToString(ConnectTokenError error) {
    switch (error) {
        case ConnectTokenError::None: return "valid";
        case ConnectTokenError::Malformed: return "malformed";
        case ConnectTokenError::BadSignature: return "bad signature";
        case ConnectTokenError::Expired: return "expired";
        case ConnectTokenError::WrongServer: return "wrong server";
        case ConnectTokenError::Replayed: return "replayed";
        case ConnectTokenError::TooManyTokens: return "too many live tokens";
        case ConnectTokenError::TooLongLived: return "expires too far ahead";
    }
    // Reached only by a value outside the cases above; with no default label, compilers can warn
    // about an enumerator left out.
    return "unknown";
}

// The lead byte gives the sequence length and the top bits, and each continuation byte adds six
// more. E2 82 AC goes 0x2, 0x82, 0x20AC, which is at least 0x800 and so passes. Empty text is
// valid.
bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<uint8_t>(text[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1fu;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0fu;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            // A continuation byte with no lead (0x80 to 0xBF), or 0xF8 and above.
            return false;
        }
        // The last continuation byte sits at i + extra, so a sequence cut short by the end is
        // refused before it is read.
        if (i + static_cast<size_t>(extra) >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // The minimum is picked by sequence length: C0 80 decodes to 0, below 0x80, and is
        // refused.
        if (cp < kMin[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

std::optional<std::vector<uint8_t>> ConnectToken::Encode(const ConnectTokenKey& key) const {
    EnsureSodium();
    static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == sizeof(ConnectTokenKey));
    static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == 24 && crypto_aead_xchacha20poly1305_ietf_ABYTES == TagBytes);
    if (playerId.size() > MaxPlayerIdBytes || !IsValidUtf8(playerId) || server.Family() != AddressFamily::IPv4)
        return std::nullopt;
    std::vector<uint8_t> bytes(MinSize + playerId.size());
    DataStreamWriter w(bytes);
    w.WriteByte(Version);
    w.WriteBytes({server.RawAddress().data(), 4});
    w.WriteUShort(server.Port());
    w.WriteULong(expiryUnixSeconds);
    // Drawn afresh for each token, because repeating a nonce under one key breaks the cipher; 24
    // bytes are enough to pick at random.
    std::array<uint8_t, 24> aeadNonce;
    randombytes_buf(aeadNonce.data(), aeadNonce.size());
    w.WriteBytes(aeadNonce);

    std::vector<uint8_t> secret;
    secret.push_back(static_cast<uint8_t>(playerId.size()));
    secret.insert(secret.end(), playerId.begin(), playerId.end());
    secret.insert(secret.end(), nonce.begin(), nonce.end());
    unsigned long long sealed = 0;
    // The clear header goes in as associated data, so the tag covers it too. The tag is appended
    // to the ciphertext and counted in sealed.
    crypto_aead_xchacha20poly1305_ietf_encrypt(bytes.data() + PublicBytes, &sealed, secret.data(), secret.size(),
                                               bytes.data(), PublicBytes, nullptr, aeadNonce.data(), key.data());
    sodium_memzero(secret.data(), secret.size());
    if (PublicBytes + sealed != bytes.size()) return std::nullopt;
    return bytes;
}

std::optional<ConnectToken> ConnectToken::Decode(std::span<const uint8_t> bytes, const ConnectTokenKey& key,
                                                 ConnectTokenError* error) {
    EnsureSodium();
    const auto fail = [&](ConnectTokenError e) -> std::optional<ConnectToken> {
        if (error) *error = e;
        return std::nullopt;
    };
    // The size checks come first: they make bytes[0] readable and keep the plaintext within the
    // fixed array below.
    if (bytes.size() < MinSize || bytes.size() > MaxSize || bytes[0] != Version) return fail(ConnectTokenError::Malformed);

    std::array<uint8_t, MaxSize - PublicBytes - TagBytes> secret{};
    unsigned long long opened = 0;
    // The nonce starts at 15, after version (1), address (4), port (2) and expiry (8). A wrong key
    // and an altered byte fail alike, and no header field is parsed until this succeeds.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(secret.data(), &opened, nullptr, bytes.data() + PublicBytes,
                                                   bytes.size() - PublicBytes, bytes.data(), PublicBytes,
                                                   bytes.data() + 15, key.data()) != 0)
        return fail(ConnectTokenError::BadSignature);
    const size_t idLength = secret[0];
    // Length byte, id and 16-byte nonce must fill the plaintext exactly: a 5-byte id needs 22.
    // This also bounds the copies below.
    if (opened != 1 + idLength + 16) return fail(ConnectTokenError::Malformed);

    DataStreamReader r(bytes.first(PublicBytes));
    ConnectToken token;
    r.ReadByte();
    std::array<uint8_t, 4> address{};
    r.ReadBytes(address);
    const uint16_t port = r.ReadUShort();
    token.server = Endpoint::FromIpv4(address, port);
    token.expiryUnixSeconds = r.ReadULong();
    token.playerId.assign(reinterpret_cast<const char*>(secret.data() + 1), idLength);
    std::memcpy(token.nonce.data(), secret.data() + 1 + idLength, token.nonce.size());
    sodium_memzero(secret.data(), secret.size());
    if (r.HasFailedReads() || !IsValidUtf8(token.playerId)) return fail(ConnectTokenError::Malformed);
    if (error) *error = ConnectTokenError::None;
    return token;
}

ConnectTokenNonce ConnectToken::RandomNonce() {
    EnsureSodium();
    ConnectTokenNonce nonce;
    randombytes_buf(nonce.data(), nonce.size());
    return nonce;
}

// Takes exactly 64 hex digits in either case, with no prefix or spaces; "7f" becomes 7 * 16 + 15 =
// 127.
std::optional<ConnectTokenKey> ParseConnectTokenKey(std::string_view hex) {
    if (hex.size() != 64) return std::nullopt;
    ConnectTokenKey key{};
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < key.size(); ++i) {
        const int hi = digit(hex[2 * i]);
        const int lo = digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        key[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return key;
}

// An unset variable and a malformed key both give nullopt, so callers can't tell them apart.
std::optional<ConnectTokenKey> ConnectTokenKeyFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr) return std::nullopt;
    return ParseConnectTokenKey(value);
}

}  // namespace bm
