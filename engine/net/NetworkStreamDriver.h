// The network-stream driver singleton of a client or server world: what game code calls to listen,
// connect and configure admission. The stream it points to belongs to the world's receive system.
#pragma once

#include "engine/ecs/TypeRegistry.h"
#include "engine/net/NetworkStream.h"

namespace bm {

struct NetworkStreamDriver {
    NetworkStream* Stream = nullptr;

    bool Listen(const Endpoint& endpoint) const { return Stream && Stream->Listen(endpoint); }
    // Makes the connection entity at once (or fills `existing`); Null when the attempt cannot start.
    Entity Connect(const Endpoint& endpoint, Entity existing = Entity::Null) const {
        return Stream ? Stream->Connect(endpoint, existing) : Entity::Null;
    }
    Endpoint GetLocalEndPoint() const { return Stream ? Stream->Driver().LocalEndpoint() : Endpoint{}; }
    Endpoint GetRemoteEndPoint(const NetworkStreamConnection& connection) const {
        return Stream ? Stream->Driver().RemoteEndpoint(connection.Link) : Endpoint{};
    }
};
BM_COMPONENT(NetworkStreamDriver, BM_FIELD(Stream, ::bm::DontReplicate()));

}  // namespace bm
