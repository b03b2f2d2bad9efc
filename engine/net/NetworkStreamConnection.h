// The components of a connection entity: the transport link, the network id the server hands
// out, the in-game marker, the disconnect request, the state cleanup component, link statistics,
// the command target and the player id admitted by connect token.
#pragma once

#include "engine/core/FixedString.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeRegistry.h"
#include "engine/net/NetworkStreamDisconnectReason.h"

#include <cstdint>

namespace bm {

// The transport link behind a connection entity. Fake connections (bots) do not have it, which
// is how everything that sends, times out or snapshots leaves them alone.
struct NetworkStreamConnection {
    uint64_t Link = 0;
};
BM_COMPONENT(NetworkStreamConnection, BM_FIELD(Link, ::bm::DontReplicate()));

// Server-assigned, from 1; bots' fake connections use 1000 and up.
struct NetworkId {
    int32_t Value = 0;
};
BM_COMPONENT(NetworkId, BM_FIELD(Value));

// Set by game code once the connection has joined: commands and snapshots flow only after it.
struct NetworkStreamInGame {};
BM_COMPONENT(NetworkStreamInGame);

// Add to close the connection; destroying the entity closes it too.
struct NetworkStreamRequestDisconnect {
    NetworkStreamDisconnectReason Reason = NetworkStreamDisconnectReason::ConnectionClose;
};
BM_COMPONENT(NetworkStreamRequestDisconnect, BM_FIELD(Reason));

// Added by game code; the netcode keeps it current on real connections and sets Disconnected when
// the link ends. As a cleanup component it outlives the entity until game code removes it.
struct ConnectionState {
    enum class State : int32_t { Unknown = 0, Disconnected = 1, Connecting = 2, Handshake = 3, Connected = 4 };
    State CurrentState = State::Unknown;
    NetworkStreamDisconnectReason DisconnectReason = NetworkStreamDisconnectReason::None;
};
BM_CLEANUP_COMPONENT(ConnectionState, BM_FIELD(CurrentState), BM_FIELD(DisconnectReason));

const char* ToString(ConnectionState::State state);

// Round-trip and loss estimates of the link, and counts of what went wrong on it.
struct NetworkSnapshotAck {
    float EstimatedRTT = 0;
    float DeviationRTT = 0;
    float PacketLoss = 0;
    uint32_t RpcQueueOverflows = 0;
    uint32_t MalformedMessages = 0;
};
BM_COMPONENT(NetworkSnapshotAck, BM_FIELD(EstimatedRTT), BM_FIELD(DeviationRTT), BM_FIELD(PacketLoss),
             BM_FIELD(RpcQueueOverflows), BM_FIELD(MalformedMessages));

// The entity whose input command buffer this connection's commands fill (server) or come from
// (client). Null until game code sets it.
struct CommandTarget {
    Entity targetEntity;
};
BM_COMPONENT(CommandTarget, BM_FIELD(targetEntity));

// On a command target: how many ticks the player's view of other entities lags its commands.
struct CommandDataInterpolationDelay {
    uint32_t Delay = 0;
};
BM_COMPONENT(CommandDataInterpolationDelay, BM_FIELD(Delay));

// On a server connection admitted by connect token: the player id the token was issued to.
// Game code compares what a client claims with it.
struct ConnectionPlayerId {
    FixedString64Bytes Value;
};
BM_COMPONENT(ConnectionPlayerId, BM_FIELD(Value));

}  // namespace bm
