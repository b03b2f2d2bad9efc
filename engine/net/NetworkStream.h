// The netcode state of one client or server world: the transport, the links and the entities that
// stand for them, admission, RPC queues, pending command packets and the client's clock. The
// systems of the network groups drive it; game code reaches it through NetworkStreamDriver.
#pragma once

#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/World.h"
#include "engine/net/ConnectTokenVerifier.h"
#include "engine/net/NetworkDriver.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/PacketQueue.h"
#include "engine/net/RpcCollection.h"
#include "engine/net/UniqueInputTickMap.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace bm {

class NetworkStream {
public:
    static constexpr size_t MaxPendingPacketsPerConnection = 16;

    struct Connection {
        NetworkLinkId link = 0;
        Entity entity;  // server: Null until admitted
        ConnectionState::State state = ConnectionState::State::Connecting;
        NetworkStreamDisconnectReason reason = NetworkStreamDisconnectReason::None;
        int32_t networkId = 0;
        double startedAt = 0;
        // Queued RPC frames, in packets that each stay within the largest packet a peer accepts.
        std::vector<std::vector<uint8_t>> rpcOut;
        int rpcQueued = 0;
        // Incoming RPCs: this update's count, and this second's (since rpcWindowStart).
        int rpcsThisUpdate = 0;
        int rpcsThisSecond = 0;
        double rpcWindowStart = 0;
        uint32_t rpcOverflows = 0;
        bool overflowLogged = false;
        uint32_t malformed = 0;
        bool malformedLogged = false;
        // Closed by the netcode (malformed traffic, a differing ghost collection): the entity
        // goes at the next receive step.
        bool closeRequested = false;
        PacketQueue commandPackets{MaxPendingPacketsPerConnection};
        PacketQueue snapshotPackets{MaxPendingPacketsPerConnection};
        PacketQueue snapshotAckPackets{MaxPendingPacketsPerConnection};
        NetworkTick newestCommandTick;
        int16_t commandAge = 0;
        // The peer's ghost collection as it last told us; 0 until it has ghost templates.
        uint64_t peerGhostHash = 0;
        uint64_t sentGhostHash = 0;  // client: what the server was last told
    };

    // What the client knows of the server's clock.
    struct ClientClock {
        bool started = false;
        NetworkTick lastServerTick;
        double lastServerTickAt = 0;
        double predictedTick = 0;   // unwrapped tick index, fractional
        double timeScale = 1.0;
        NetworkTick lastPredictedTick;
        int16_t commandAge = 0;
    };

    NetworkStream(World& world, bool isServer, const NetworkSettings& settings);
    ~NetworkStream();
    NetworkStream(const NetworkStream&) = delete;
    NetworkStream& operator=(const NetworkStream&) = delete;

    bool IsServer() const { return isServer_; }
    World& GetWorld() const { return world_; }
    NetworkDriver& Driver() { return driver_; }
    RpcCollection& Rpcs() { return rpcs_; }
    UniqueInputTicks& UniqueTicks() { return uniqueTicks_; }
    ClientClock& Clock() { return clock_; }

    bool Listen(const Endpoint& endpoint);
    // Client: starts connecting and makes the connection entity now (or fills `existing`).
    Entity Connect(const Endpoint& endpoint, Entity existing = Entity::Null);
    const Endpoint& LastConnectEndpoint() const { return lastConnect_; }

    // Server: admit only connections whose handshake carries a token signed with key.
    void RequireConnectTokens(const ConnectTokenKey& key, const Endpoint& publicEndpoint);
    // Server: tokens are required but the key is not known yet, so nobody is admitted.
    void RequireConnectTokens() { tokensRequired_ = true; }
    bool RequiresConnectTokens() const { return tokensRequired_; }
    // Client: the token presented at the next handshake.
    void SetConnectToken(std::vector<uint8_t> token) { token_ = std::move(token); }
    // Worlds load their ghost templates after connecting, so the collections are compared again
    // whenever either side's changes; snapshots flow only while both sides hold the same one.
    void SetGhostCollectionHash(uint64_t hash);
    uint64_t GhostCollectionHash() const { return ghostHash_; }
    bool GhostCollectionAgrees(const Connection& c) const { return ghostHash_ != 0 && c.peerGhostHash == ghostHash_; }
    // Server: the clock handed to ServerTime messages and to admission.
    void SetNetworkTickDue(bool due) { networkTickDue_ = due; }
    // Server: whether this frame's send step is a network tick (snapshots go out on it).
    bool NetworkTickDue() const { return networkTickDue_; }

    // The receive step: transport events, handshakes, RPC dispatch, disconnect requests.
    void ReceiveUpdate();
    // The send step: queued RPCs, the server clock on network ticks, then the wire.
    void SendUpdate(NetworkTick serverTick);

    Connection* Find(Entity connectionEntity);
    // Connections that finished the handshake, in the order they did.
    template <typename F>
    void ForEachConnected(F&& fn) {
        for (auto& c : connections_)
            if (c->state == ConnectionState::State::Connected) fn(*c);
    }
    Connection* ClientConnection();
    // Every connection, in the order they came (those still connecting or closing included), for
    // work spread over the workers.
    std::span<const std::unique_ptr<Connection>> Connections() const { return connections_; }

    // Queues one RPC frame; false (and logged) when the connection is not a live link or its queue
    // is full.
    bool QueueRpc(Connection& connection, uint16_t rpcIndex, std::span<const uint8_t> payload);
    bool SendUnreliable(Connection& connection, std::span<const uint8_t> packet);
    void OnMalformed(Connection& connection, const char* what);

private:
    void HandleEvent(const TransportEvent& event, EntityCommandBuffer& commands);
    void HandleData(Connection& c, const TransportEvent& event, EntityCommandBuffer& commands);
    // Server, on a worker: queues a connected link's command or acknowledgement packet as
    // HandleData would; false for anything else, which HandleData then gets on this thread.
    bool QueueInParallel(const TransportEvent& event) const;
    void HandleHandshake(Connection& c, std::span<const uint8_t> data);
    void HandleAccept(Connection& c, std::span<const uint8_t> data);
    void HandleGhostCollection(Connection& c, std::span<const uint8_t> data);
    void CheckGhostCollection(Connection& c);
    void HandleRpc(Connection& c, std::span<const uint8_t> data, EntityCommandBuffer& commands);
    void HandleServerTime(Connection& c, std::span<const uint8_t> data);
    void Refuse(Connection& c, NetworkStreamDisconnectReason reason);
    void Close(Connection& c, NetworkStreamDisconnectReason reason, EntityCommandBuffer& commands, bool destroyEntity);
    void SyncEntities(EntityCommandBuffer& commands);
    // WriteState for every connection, side by side on the workers: each writes its own entity.
    void WriteStates();
    void DropUnhandledRpcs(EntityCommandBuffer& commands);
    // Counts one incoming RPC; false (and the connection closing) when it is one too many.
    bool AdmitIncomingRpc(Connection& c);
    // The lookups WriteState goes through, made once per update rather than once per connection.
    struct StateWriters;
    void WriteState(Connection& c);
    void WriteState(Connection& c, const StateWriters& writers);
    // The connection of a link: its slot's entry, when that still holds this link.
    Connection* ByLink(NetworkLinkId link) const;
    void Remember(Connection* c);
    int32_t NextNetworkId();
    void Forget(NetworkLinkId link);
    double Now() const { return world_.Time().ElapsedTime; }

    World& world_;
    bool isServer_;
    NetworkDriver driver_;
    RpcCollection rpcs_;
    UniqueInputTicks uniqueTicks_;
    ClientClock clock_;
    std::vector<std::unique_ptr<Connection>> connections_;
    // By the link's slot (its low half less one); a slot's entry is its newest link's connection.
    std::vector<Connection*> bySlot_;
    std::optional<ConnectTokenVerifier> verifier_;
    bool tokensRequired_ = false;
    Endpoint publicEndpoint_;
    std::vector<uint8_t> token_;
    uint64_t ghostHash_ = 0;
    bool networkTickDue_ = false;
    bool unhandledRpcLogged_ = false;
    Endpoint lastConnect_;
    // SendUpdate's clock messages, kept between updates.
    std::vector<uint8_t> timeBytes_;
    std::vector<NetworkDriver::UnsequencedSend> timeSends_;
    // ReceiveUpdate's lists, kept between updates.
    std::vector<NetworkLinkId> gone_;
    std::vector<uint8_t> closing_;
    std::optional<EntityQuery> unhandledRpcs_;
    // Below this many connections the per-connection passes stay on this thread.
    static constexpr int kParallelConnections = 128;
    static constexpr int kConnectionsPerJob = 64;
};

}  // namespace bm
