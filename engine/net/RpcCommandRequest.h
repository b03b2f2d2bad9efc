// RPC request components: put SendRpcCommandRequest next to a payload to send it, find
// ReceiveRpcCommandRequest next to a payload that arrived.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeRegistry.h"

namespace bm {

// TargetConnection Null: every connection on a server, the server on a client.
struct SendRpcCommandRequest {
    Entity TargetConnection;
};
BM_COMPONENT(SendRpcCommandRequest, BM_FIELD(TargetConnection));

struct ReceiveRpcCommandRequest {
    Entity SourceConnection;
};
BM_COMPONENT(ReceiveRpcCommandRequest, BM_FIELD(SourceConnection));

}  // namespace bm
