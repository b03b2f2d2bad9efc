// Feeds arbitrary bytes to the handshake decoders, and builds connect tokens from them sealed with a
// test key, so that the verifier's checks past authentication (expiry, its cap, the server named,
// replay) are reached too. A token the verifier accepts must say exactly what was sealed.
#include "engine/net/ConnectTokenVerifier.h"
#include "engine/net/Handshake.h"
#include "engine/net/NetworkProtocol.h"
#include "engine/net/ServerTimeMessage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace {

// Reads the input front to back; past its end every value is zero.
class Input {
public:
    explicit Input(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool More() const { return at_ < bytes_.size(); }
    uint8_t U8() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

bm::ConnectTokenKey KeyOf(uint8_t fill) {
    bm::ConnectTokenKey key;
    key.fill(fill);
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const bm::ConnectTokenKey testKey = KeyOf(0x5a);
    const bm::Endpoint self = bm::Endpoint::FromIpv4({10, 0, 0, 1}, 7979);
    constexpr uint64_t now = 1'000'000;

    // The raw bytes, as a handshake from anyone.
    bm::ConnectTokenVerifier raw(testKey, self, 16);
    if (const auto request = bm::HandshakeRequest::Decode(bytes)) raw.Verify(request->token, now);
    bm::HandshakeAccept::Decode(bytes);
    bm::HandshakeRefuse::Decode(bytes);
    bm::ServerTimeMessage::Decode(bytes);
    bm::ConnectToken::Decode(bytes, testKey);

    // Tokens built from the bytes and sealed: the checks behind authentication.
    bm::ConnectTokenVerifier verifier(testKey, self, 4);
    Input in(bytes);
    for (int n = 0; n < 16 && in.More(); ++n) {
        bm::ConnectToken token;
        const size_t idLength = in.U8() % 64;  // a little past the limit too
        for (size_t i = 0; i < idLength; ++i) token.playerId.push_back(static_cast<char>(in.U8()));
        const uint8_t shape = in.U8();
        token.server = (shape & 1) ? self : bm::Endpoint::FromIpv4({in.U8(), in.U8(), in.U8(), in.U8()}, in.U16());
        if (shape & 2) token.server = token.server.WithPort(in.U16());
        // Expired, live, or further ahead than the cap, seconds either side of now.
        token.expiryUnixSeconds = now + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(in.U16())));
        // A few nonces only, so that some tokens replay others.
        token.nonce.fill(static_cast<uint8_t>(in.U8() & 3));
        const bool foreignKey = (shape & 0x1c) == 0x1c;
        auto sealed = token.Encode(foreignKey ? KeyOf(0x33) : testKey);
        if (!sealed) continue;
        const bool altered = (shape & 0x20) != 0;
        if (altered) (*sealed)[in.U8() % sealed->size()] ^= static_cast<uint8_t>(in.U8() | 1);

        const bm::HandshakeRequest request{bm::NetworkProtocol::Version, in.U16(), in.U16(), *sealed};
        const auto decoded = bm::HandshakeRequest::Decode(request.Encode());
        if (!decoded || decoded->token != *sealed) __builtin_trap();
        bm::ConnectToken admitted;
        const bm::ConnectTokenError error = verifier.Verify(decoded->token, now + (in.U8() & 7), &admitted);
        if (error == bm::ConnectTokenError::None) {
            if (foreignKey || altered) __builtin_trap();
            if (admitted.playerId != token.playerId || admitted.nonce != token.nonce ||
                admitted.expiryUnixSeconds != token.expiryUnixSeconds || admitted.server.Port() != self.Port())
                __builtin_trap();
            if (admitted.expiryUnixSeconds <= now || admitted.expiryUnixSeconds > now + 7 + bm::ConnectToken::MaxLifetimeSeconds)
                __builtin_trap();
        }
    }
    return 0;
}
