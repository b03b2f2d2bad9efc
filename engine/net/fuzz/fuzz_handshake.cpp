// Feeds arbitrary bytes to the handshake decoders and the connect-token checks.
#include "engine/net/ConnectTokenVerifier.h"
#include "engine/net/Handshake.h"
#include "engine/net/ServerTimeMessage.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (const auto request = bm::HandshakeRequest::Decode(bytes)) {
        static bm::ConnectTokenVerifier verifier(bm::ConnectTokenKey{}, bm::Endpoint::AnyIpv4(7979), 1024);
        verifier.Verify(request->token, 1);
    }
    bm::HandshakeAccept::Decode(bytes);
    bm::HandshakeRefuse::Decode(bytes);
    bm::ServerTimeMessage::Decode(bytes);
    bm::ConnectToken::Decode(bytes, bm::ConnectTokenKey{});
    return 0;
}
