// Connect token issue and verification (format in ConnectToken.h).
#include "services/tokens/ConnectToken.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace bm::services {
namespace {

void EnsureSodium() {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium failed to initialise");
    }
}

std::string ToBase64Url(const unsigned char* data, size_t size) {
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string out(sodium_base64_encoded_len(size, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, variant);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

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

std::string Mac(const ConnectKey& key, std::string_view signedPart) {
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size(),
                key.data());
    return ToBase64Url(mac, sizeof mac);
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
    if (sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, &end) != 0 ||
        length != key.size() || end != hex.data() + hex.size()) {
        return std::nullopt;
    }
    return key;
}

std::string ConnectToken::Issue(const ConnectKey& key, ConnectTokenClaims claims) {
    EnsureSodium();
    if (claims.nonce.empty()) {
        unsigned char raw[16];
        randombytes_buf(raw, sizeof raw);
        char hex[sizeof raw * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
        claims.nonce = hex;
    }
    const nlohmann::json payload = {{"pid", claims.playerId}, {"addr", claims.address},
                                    {"port", claims.port},    {"exp", claims.expiresAtUnix},
                                    {"nonce", claims.nonce}};
    const std::string text = payload.dump();
    std::string signedPart(kConnectTokenPrefix);
    signedPart += ToBase64Url(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return signedPart + "." + Mac(key, signedPart);
}

ConnectTokenCheck ConnectToken::Verify(std::string_view token, const ConnectKey& key,
                                       std::string_view expectedAddress, uint16_t expectedPort,
                                       int64_t nowUnix) {
    EnsureSodium();
    ConnectTokenCheck check;
    if (token.size() > kMaxConnectTokenLength || !token.starts_with(kConnectTokenPrefix)) return check;
    const size_t dot = token.rfind('.');
    if (dot == std::string_view::npos || dot < kConnectTokenPrefix.size()) return check;
    const std::string_view signedPart = token.substr(0, dot);
    const auto mac = FromBase64Url(token.substr(dot + 1));
    if (!mac || mac->size() != crypto_auth_BYTES) return check;
    if (crypto_auth_verify(mac->data(), reinterpret_cast<const unsigned char*>(signedPart.data()),
                           signedPart.size(), key.data()) != 0) {
        check.error = ConnectTokenError::BadSignature;
        return check;
    }
    const auto payloadBytes = FromBase64Url(signedPart.substr(kConnectTokenPrefix.size()));
    if (!payloadBytes) return check;
    const auto payload = nlohmann::json::parse(payloadBytes->begin(), payloadBytes->end(), nullptr, false);
    if (!payload.is_object() || !payload.contains("pid") || !payload["pid"].is_string() ||
        !payload.contains("addr") || !payload["addr"].is_string() || !payload.contains("port") ||
        !payload["port"].is_number_unsigned() || !payload.contains("exp") ||
        !payload["exp"].is_number_integer() || !payload.contains("nonce") ||
        !payload["nonce"].is_string()) {
        return check;
    }
    const auto port = payload["port"].get<uint64_t>();
    if (port > 65535) return check;
    ConnectTokenClaims claims;
    claims.playerId = payload["pid"].get<std::string>();
    claims.address = payload["addr"].get<std::string>();
    claims.port = static_cast<uint16_t>(port);
    claims.expiresAtUnix = payload["exp"].get<int64_t>();
    claims.nonce = payload["nonce"].get<std::string>();
    if (claims.expiresAtUnix <= nowUnix) {
        check.error = ConnectTokenError::Expired;
        return check;
    }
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
    }
    return "unknown";
}

}  // namespace bm::services
