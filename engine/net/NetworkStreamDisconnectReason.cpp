// Names of the disconnect reasons for logs.
#include "engine/net/NetworkStreamDisconnectReason.h"

namespace bm {

// Turns a disconnect reason into a string literal spelled like its enumerator; the text has static
// storage, so callers may keep the pointer and must not free it.
const char* ToString(NetworkStreamDisconnectReason reason) {
    switch (reason) {
        case NetworkStreamDisconnectReason::None: return "None";
        case NetworkStreamDisconnectReason::ConnectionClose: return "ConnectionClose";
        case NetworkStreamDisconnectReason::Timeout: return "Timeout";
        case NetworkStreamDisconnectReason::MaxConnectionAttempts: return "MaxConnectionAttempts";
        case NetworkStreamDisconnectReason::ClosedByRemote: return "ClosedByRemote";
        case NetworkStreamDisconnectReason::BadProtocolVersion: return "BadProtocolVersion";
        case NetworkStreamDisconnectReason::InvalidRpc: return "InvalidRpc";
        case NetworkStreamDisconnectReason::AuthenticationFailure: return "AuthenticationFailure";
        case NetworkStreamDisconnectReason::ProtocolError: return "ProtocolError";
        case NetworkStreamDisconnectReason::ServerFull: return "ServerFull";
    }
    // The switch has no default case, so a compiler that checks enum switches can point out an
    // unnamed reason; values above 9 end up here.
    return "Unknown";
}

}  // namespace bm
