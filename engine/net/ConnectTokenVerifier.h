// Server side of connect-token admission: authenticity, expiry (not past, not too far ahead),
// server identity and replay. Nonces are remembered until their token expires, so a token can be
// used once; the key may change (a new registration) without forgetting them.
#pragma once

#include "engine/net/ConnectToken.h"

#include <cstdint>
#include <map>
#include <span>

namespace bm {

class ConnectTokenVerifier {
public:
    // expectedServer: the address a token must name. Its port must always match; its address only
    // when it is neither the any-address nor invalid (a server listening on 0.0.0.0 cannot know
    // which of its addresses the matchmaker gave out).
    ConnectTokenVerifier(const ConnectTokenKey& key, Endpoint expectedServer, size_t maxRememberedNonces = 1u << 16);

    // Accepting a token consumes its nonce.
    ConnectTokenError Verify(std::span<const uint8_t> bytes, uint64_t nowUnixSeconds, ConnectToken* token = nullptr);

    void SetExpectedServer(const Endpoint& server) { expected_ = server; }
    void SetKey(const ConnectTokenKey& key) { key_ = key; }
    size_t RememberedNonces() const { return nonces_.size(); }

private:
    void ForgetExpired(uint64_t nowUnixSeconds);

    ConnectTokenKey key_;
    Endpoint expected_;
    size_t maxNonces_;
    std::map<ConnectTokenNonce, uint64_t> nonces_;
};

}  // namespace bm
