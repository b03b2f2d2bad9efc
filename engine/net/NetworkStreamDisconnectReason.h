// Why a connection ended; kept on the connection-state component and carried in the transport's
// disconnect notice so the other end learns it too.
#pragma once

#include <cstdint>

namespace bm {

enum class NetworkStreamDisconnectReason : uint8_t {
    None = 0,
    ConnectionClose = 1,       // closed by this end (request or entity destroyed)
    Timeout = 2,               // the other end stopped answering
    MaxConnectionAttempts = 3, // never reached the other end
    ClosedByRemote = 4,
    BadProtocolVersion = 5,    // protocol version, RPC or ghost collection differ
    InvalidRpc = 6,
    AuthenticationFailure = 7, // connect token refused
    ProtocolError = 8,         // too many malformed messages
    ServerFull = 9,
};

const char* ToString(NetworkStreamDisconnectReason reason);

}  // namespace bm
