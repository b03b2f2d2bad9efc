// Replay protection keeps each accepted nonce until its token's expiry; when the table is full of
// live nonces new tokens are refused rather than forgetting one that could then be replayed.
#include "engine/net/ConnectTokenVerifier.h"

namespace bm {

ConnectTokenVerifier::ConnectTokenVerifier(const ConnectTokenKey& key, Endpoint expectedServer,
                                           size_t maxRememberedNonces)
    : key_(key), expected_(expectedServer), maxNonces_(maxRememberedNonces) {}

void ConnectTokenVerifier::ForgetExpired(uint64_t nowUnixSeconds) {
    for (auto it = nonces_.begin(); it != nonces_.end();) {
        it = it->second <= nowUnixSeconds ? nonces_.erase(it) : std::next(it);
    }
}

ConnectTokenError ConnectTokenVerifier::Verify(std::span<const uint8_t> bytes, uint64_t nowUnixSeconds,
                                               ConnectToken* out) {
    ConnectTokenError error = ConnectTokenError::None;
    auto token = ConnectToken::Decode(bytes, key_, &error);
    if (!token) return error;
    if (token->expiryUnixSeconds <= nowUnixSeconds) return ConnectTokenError::Expired;
    // Also bounds how long the nonce below is kept.
    if (token->expiryUnixSeconds - nowUnixSeconds > ConnectToken::MaxLifetimeSeconds) return ConnectTokenError::TooLongLived;
    if (token->server.Port() != expected_.Port()) return ConnectTokenError::WrongServer;
    if (expected_.Family() == AddressFamily::IPv4 && !expected_.IsAny() &&
        token->server.RawAddress() != expected_.RawAddress())
        return ConnectTokenError::WrongServer;
    if (nonces_.count(token->nonce) != 0) return ConnectTokenError::Replayed;
    if (nonces_.size() >= maxNonces_) {
        ForgetExpired(nowUnixSeconds);
        if (nonces_.size() >= maxNonces_) return ConnectTokenError::TooManyTokens;
    }
    nonces_.emplace(token->nonce, token->expiryUnixSeconds);
    if (out) *out = std::move(*token);
    return ConnectTokenError::None;
}

}  // namespace bm
