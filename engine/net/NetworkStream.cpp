// Connection handling of a world. Everything that comes off the wire is checked here before game
// code sees it: a bad message is dropped and counted, and too many end the connection.
#include "engine/net/NetworkStream.h"

#include "engine/core/Log.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Jobs.h"
#include "engine/net/Handshake.h"
#include "engine/net/NetworkTime.h"
#include "engine/net/RpcFrame.h"
#include "engine/net/RpcFrameReader.h"
#include "engine/net/ServerTimeMessage.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace bm {

// Runs a world's connections from transport link to game entity. ReceiveUpdate clears out old RPCs
// and closed connections, then polls the driver, whose events pass through HandleEvent and
// HandleData to the handshake, RPC and packet handlers, and at last copies each connection's state
// to its entity. SendUpdate puts queued RPCs and, on a server, tick times on the links and ends
// with the flush. connections_ owns the records and bySlot_ finds them by link, so Remember and
// Forget must keep the two in step. Entities are destroyed through a command buffer played back at
// the end of the receive step.
const char* ToString(ConnectionState::State state) {
    switch (state) {
        case ConnectionState::State::Unknown: return "Unknown";
        case ConnectionState::State::Disconnected: return "Disconnected";
        case ConnectionState::State::Connecting: return "Connecting";
        case ConnectionState::State::Handshake: return "Handshake";
        case ConnectionState::State::Connected: return "Connected";
    }
    return "Unknown";
}

namespace {
// Wall-clock seconds, which the token verifier gets as the current time. The timeouts and rate
// windows below go by Now() instead.
uint64_t UnixNow() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}
}  // namespace

NetworkStream::NetworkStream(World& world, bool isServer, const NetworkSettings& settings)
    : world_(world), isServer_(isServer), driver_(settings) {}

NetworkStream::~NetworkStream() = default;

bool NetworkStream::Listen(const Endpoint& endpoint) {
    if (!isServer_) {
        Log::Error("[Net] {0} is not a server world and cannot listen", world_.Name());
        return false;
    }
    // The driver has to be bound before the verifier hears of a port, since the real one is only
    // known then: a listen on port 0 may end up on 50123, and a public endpoint without a port is
    // then expected as its address with 50123.
    if (!driver_.Listen(endpoint)) return false;
    // Tokens name the port players connect to; without a configured one, it is the bound port.
    if (verifier_ && publicEndpoint_.Port() == 0)
        verifier_->SetExpectedServer(publicEndpoint_.WithPort(driver_.LocalEndpoint().Port()));
    Log::Info("[Net] {0} listening on {1}", world_.Name(), driver_.LocalEndpoint().ToString());
    return true;
}

// Starts an attempt and gives it an entity at once, so that game code can watch it from Connecting
// onwards. The handshake is only sent when the driver reports the link as connected, in
// HandleEvent. If the attempt cannot start, the result is Null and the existing entity is left as
// it was.
Entity NetworkStream::Connect(const Endpoint& endpoint, Entity existing) {
    if (isServer_) {
        Log::Error("[Net] {0} is a server world and cannot connect", world_.Name());
        return Entity::Null;
    }
    const NetworkLinkId link = driver_.Connect(endpoint);
    if (link == 0) return Entity::Null;
    lastConnect_ = endpoint;
    Entity e = existing;
    if (e.IsNull() || !world_.Exists(e)) e = world_.CreateEntity();
    world_.AddComponent(e, NetworkStreamConnection{link});
    world_.AddComponent(e, NetworkSnapshotAck{});
    world_.AddComponent(e, CommandTarget{});
    auto c = std::make_unique<Connection>();
    c->link = link;
    c->entity = e;
    c->state = ConnectionState::State::Connecting;
    c->startedAt = Now();
    // bySlot_ keeps a plain pointer to the record. Moving the unique_ptr into connections_, or
    // growing that vector later, does not move the record itself, so the pointer holds until
    // Forget erases it.
    Remember(c.get());
    connections_.push_back(std::move(c));
    WriteState(*connections_.back());
    // Ticks from an earlier server mean nothing to this one. With the old clock at tick 5000 and a
    // new server at tick 200, HandleServerTime would discard the new messages as older.
    clock_ = ClientClock{};
    return e;
}

// May come before or after Listen: publicEndpoint_ is kept so that Listen can fill in the bound
// port later, and if the driver already listens the port is filled in here.
void NetworkStream::RequireConnectTokens(const ConnectTokenKey& key, const Endpoint& publicEndpoint) {
    tokensRequired_ = true;
    publicEndpoint_ = publicEndpoint;
    // A new key (the server registered again) must not forget the nonces already used.
    if (verifier_) {
        verifier_->SetKey(key);
        verifier_->SetExpectedServer(publicEndpoint);
    } else {
        verifier_.emplace(key, publicEndpoint);
    }
    if (driver_.IsListening() && publicEndpoint.Port() == 0)
        verifier_->SetExpectedServer(publicEndpoint.WithPort(driver_.LocalEndpoint().Port()));
}

NetworkStream::Connection* NetworkStream::Find(Entity connectionEntity) {
    if (connectionEntity.IsNull()) return nullptr;
    // A server asks for each of its connections every tick: go through the entity's link, and walk
    // the list only for an entity that does not (or no longer) name its connection's link.
    if (world_.Exists(connectionEntity) && world_.HasComponent<NetworkStreamConnection>(connectionEntity)) {
        Connection* const c = ByLink(world_.GetComponent<NetworkStreamConnection>(connectionEntity).Link);
        // The link alone does not settle it: the record must also name this entity as its own.
        // Otherwise the walk below decides, and it goes by the entity only.
        if (c != nullptr && c->entity == connectionEntity) return c;
    }
    for (auto& c : connections_)
        if (c->entity == connectionEntity) return c.get();
    return nullptr;
}

// Null while the client is still connecting or in its handshake, not only when it has no
// connection, so callers need to handle that case.
NetworkStream::Connection* NetworkStream::ClientConnection() {
    for (auto& c : connections_)
        if (c->state == ConnectionState::State::Connected) return c.get();
    return nullptr;
}

// The two lookups that WriteState needs, built once so that a pass over all connections can share
// them between its jobs. They are opened for writing, unlike the ones in SyncEntities.
struct NetworkStream::StateWriters {
    explicit StateWriters(World& world) : states(world, false), acks(world, false) {}
    ComponentLookup<ConnectionState> states;
    ComponentLookup<NetworkSnapshotAck> acks;
};

// The low half of a link is its slot plus one, the high half a generation. Link 0x0000000300000005
// looks in slot 4; if that slot now holds 0x0000000400000005, the whole-link comparison fails and
// the stale link finds nothing. A low half of 0 would wrap round in the subtraction, so it is
// tested as well.
NetworkStream::Connection* NetworkStream::ByLink(NetworkLinkId link) const {
    const uint64_t slot = (link & 0xffffffffu) - 1;
    if ((link & 0xffffffffu) == 0 || slot >= bySlot_.size()) return nullptr;
    Connection* const c = bySlot_[static_cast<size_t>(slot)];
    return c != nullptr && c->link == link ? c : nullptr;
}

// The link must not be 0, which has no slot. A record already in the slot is simply replaced
// there, which is why Forget compares links before it clears the entry.
void NetworkStream::Remember(Connection* c) {
    const auto slot = static_cast<size_t>((c->link & 0xffffffffu) - 1);
    if (bySlot_.size() <= slot) bySlot_.resize(slot + 1, nullptr);
    bySlot_[slot] = c;
}

void NetworkStream::WriteState(Connection& c) {
    if (c.entity.IsNull()) return;
    WriteState(c, StateWriters(world_));
}

// Runs on several threads at once from WriteStates, so it may only change the values of components
// the entity already has; adding one would be a structural change. An entity without either
// component is passed over, as is a connection that has no entity yet.
void NetworkStream::WriteState(Connection& c, const StateWriters& writers) {
    if (c.entity.IsNull()) return;
    // Every connection, every frame: one look-up per component rather than a check and a fetch.
    const ComponentLookup<ConnectionState>& states = writers.states;
    const ComponentLookup<NetworkSnapshotAck>& acks = writers.acks;
    if (states.HasComponent(c.entity)) {
        auto& s = states.GetRW(c.entity);
        s.CurrentState = c.state;
        s.DisconnectReason = c.reason;
    }
    if (acks.HasComponent(c.entity)) {
        const NetworkLinkStats stats = driver_.Stats(c.link);
        auto& ack = acks.GetRW(c.entity);
        ack.EstimatedRTT = stats.roundTripTimeMs;
        ack.DeviationRTT = stats.roundTripVarianceMs;
        ack.PacketLoss = stats.packetLoss;
        ack.RpcQueueOverflows = c.rpcOverflows;
        ack.MalformedMessages = c.malformed;
    }
}

// Destroys the record, so no reference to it may be used afterwards, and no loop over connections_
// may call this midway. The link comes by value, so passing c.link is fine although c goes. The
// slot is cleared only while it still holds this very link, so forgetting an old link leaves a
// newer one in the same slot findable.
void NetworkStream::Forget(NetworkLinkId link) {
    const uint64_t slot = (link & 0xffffffffu) - 1;
    if ((link & 0xffffffffu) != 0 && slot < bySlot_.size() && bySlot_[static_cast<size_t>(slot)] != nullptr &&
        bySlot_[static_cast<size_t>(slot)]->link == link)
        bySlot_[static_cast<size_t>(slot)] = nullptr;
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [&](const std::unique_ptr<Connection>& c) { return c->link == link; }),
                       connections_.end());
}

// Ends the link but leaves the record in connections_, because both callers are walking that list;
// they collect the link and call Forget when the loop is over. The driver reports no event for a
// link closed from this side, so the state and reason have to be set here.
void NetworkStream::Close(Connection& c, NetworkStreamDisconnectReason reason, EntityCommandBuffer& commands,
                          bool destroyEntity) {
    driver_.Disconnect(c.link, reason);
    c.state = ConnectionState::State::Disconnected;
    c.reason = reason;
    // The record is forgotten before WriteStates runs, so this is the last time its entity can be
    // given the final state and reason.
    WriteState(c);
    if (!c.entity.IsNull())
        Log::Info("[Net] {0}: connection {1} closed ({2})", world_.Name(), c.networkId, ToString(reason));
    if (destroyEntity && !c.entity.IsNull() && world_.Exists(c.entity)) commands.DestroyEntity(c.entity);
}

// Closes the connections whose entity was destroyed, that were marked with closeRequested, or that
// game code asked to disconnect. It runs before Poll, which therefore starts with these links
// already forgotten.
void NetworkStream::SyncEntities(EntityCommandBuffer& commands) {
    enum : uint8_t { Keep, EntityGone, CloseRequested, DisconnectRequested };
    const ComponentLookup<NetworkStreamConnection> links(world_, true);
    const ComponentLookup<NetworkStreamRequestDisconnect> requests(world_, true);
    // Looked at side by side (reads only); the closing, which logs and sends, goes in order here.
    closing_.assign(connections_.size(), Keep);
    // Each job writes only the closing_ bytes of its own range and reads everything else, so the
    // ranges need no lock.
    const auto decide = [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const Connection& c = *connections_[static_cast<size_t>(i)];
            uint8_t& action = closing_[static_cast<size_t>(i)];
            // A server link still in its handshake has no entity, which must not be mistaken for a
            // destroyed one. ReceiveUpdate times such links out or collects them itself.
            if (c.entity.IsNull()) continue;
            // Destroyed by game code (perhaps kept alive by a cleanup component): close the link.
            if (!links.HasComponent(c.entity)) {
                action = EntityGone;
            } else if (c.closeRequested) {
                // Tested ahead of the game's own request, so that a connection closed for a
                // protocol fault keeps the reason recorded at that moment.
                action = CloseRequested;
            } else if (requests.HasComponent(c.entity)) {
                action = DisconnectRequested;
            }
        }
    };
    const int count = static_cast<int>(connections_.size());
    if (count < kParallelConnections) {
        decide(0, count);
    } else {
        Jobs::ScheduleParallelFor(count, kConnectionsPerJob, decide).Complete();
    }
    gone_.clear();
    for (size_t i = 0; i < connections_.size(); ++i) {
        if (closing_[i] == Keep) continue;
        Connection& c = *connections_[i];
        if (closing_[i] == EntityGone) {
            // The game has already let go of this entity, and a cleanup component may be holding
            // what is left of it, so it is not destroyed a second time here.
            Close(c, NetworkStreamDisconnectReason::ConnectionClose, commands, false);
        } else if (closing_[i] == CloseRequested) {
            Close(c, c.reason, commands, true);
        } else {
            const auto reason = requests[c.entity].Reason;
            Close(c, reason, commands, true);
        }
        gone_.push_back(c.link);
    }
    // Forgetting inside the loop would shift connections_ against closing_: with index 2 erased,
    // the old connection 3 would sit at 2 while its decision stayed at 3.
    for (NetworkLinkId link : gone_) Forget(link);
}

void NetworkStream::WriteStates() {
    const StateWriters writers(world_);
    const auto write = [&](int begin, int end) {
        for (int i = begin; i < end; ++i) WriteState(*connections_[static_cast<size_t>(i)], writers);
    };
    const int count = static_cast<int>(connections_.size());
    if (count < kParallelConnections) {
        write(0, count);
    } else {
        Jobs::ScheduleParallelFor(count, kConnectionsPerJob, write).Complete();
    }
}

void NetworkStream::DropUnhandledRpcs(EntityCommandBuffer& commands) {
    // An RPC lives for the update it arrived in: what no system took by now never will be, and a
    // peer must not be able to make entities that live for ever.
    if (!unhandledRpcs_.has_value()) unhandledRpcs_ = world_.Query<const ReceiveRpcCommandRequest>();
    if (unhandledRpcs_->IsEmpty()) return;
    const auto stale = unhandledRpcs_->ToEntityArray();
    // Logged once in the stream's life, so a peer that keeps sending such RPCs does not fill the
    // log; the entities are still destroyed on each update.
    if (!unhandledRpcLogged_) {
        unhandledRpcLogged_ = true;
        Log::Warning("[Net] {0}: {1} received RPC(s) that no system handled were dropped", world_.Name(), stale.size());
    }
    for (const Entity e : stale) commands.DestroyEntity(e);
}

void NetworkStream::ReceiveUpdate() {
    EntityCommandBuffer commands;
    uniqueTicks_.Clear();
    // Has to come before Poll. The query then finds only RPCs from earlier updates, while those
    // arriving below are created at Playback and have until the next receive step to be handled.
    DropUnhandledRpcs(commands);
    // The per-update allowance starts afresh before Poll counts into it. The per-second count runs
    // on across updates and is reset in AdmitIncomingRpc.
    for (auto& c : connections_) c->rpcsThisUpdate = 0;
    SyncEntities(commands);

    // The server's command and acknowledgement packets, most of what arrives, are queued on the
    // transport hosts' jobs; the rest, which may reach the world, the log or other connections,
    // is handled here in the order it came.
    const auto handle = [&](const TransportEvent& event) { HandleEvent(event, commands); };
    if (isServer_) {
        driver_.Poll(handle, [this](const TransportEvent& event) { return QueueInParallel(event); });
    } else {
        driver_.Poll(handle);
    }

    // Links that never finish the handshake are dropped.
    const double handshakeTimeout = driver_.Settings().handshakeTimeoutMs / 1000.0;
    // Borrows gone_ for its storage; SyncEntities has finished with its contents by now.
    std::vector<NetworkLinkId>& stale = gone_;
    stale.clear();
    for (auto& c : connections_) {
        // A client in Connecting is left out because the transport's own timeout bounds the
        // attempt. startedAt is set again when the link connects, so the handshake gets its full
        // time: with the default 5000 ms, one begun at 100.0 s is closed at the first step after
        // 105.0 s.
        const bool waiting = c->state == ConnectionState::State::Handshake ||
                             (isServer_ && c->state == ConnectionState::State::Connecting);
        // A connection that ended before it had an entity is skipped by SyncEntities, so it is
        // collected here.
        if (c->state == ConnectionState::State::Disconnected && c->entity.IsNull()) {
            stale.push_back(c->link);
        } else if (waiting && Now() - c->startedAt > handshakeTimeout) {
            Log::Warning("[Net] {0}: handshake timed out", world_.Name());
            Close(*c, NetworkStreamDisconnectReason::Timeout, commands, true);
            stale.push_back(c->link);
        }
    }
    for (NetworkLinkId link : stale) Forget(link);

    WriteStates();
    // Takes effect only after all events are handled: RPC entities appear and the entities of
    // closed connections go. Until then a closed connection's entity still exists and can be
    // written to.
    commands.Playback(world_);
    // Until the send step the transport's threads read and acknowledge what comes in.
    driver_.Resume();
}

void NetworkStream::HandleEvent(const TransportEvent& event, EntityCommandBuffer& commands) {
    if (event.type == TransportEvent::Type::Connected) {
        Connection* const known = ByLink(event.link);
        // A link nobody here asked for is an incoming peer. It gets a record but no entity until
        // HandleHandshake accepts it, so a peer that never completes the handshake adds nothing to
        // the world. A known link is this client's own attempt, which answers with its handshake
        // request.
        if (known == nullptr) {
            auto c = std::make_unique<Connection>();
            c->link = event.link;
            c->state = ConnectionState::State::Handshake;
            c->startedAt = Now();
            Remember(c.get());
            connections_.push_back(std::move(c));
            return;
        }
        Connection& c = *known;
        c.state = ConnectionState::State::Handshake;
        c.startedAt = Now();
        HandshakeRequest request{NetworkProtocol::Version, rpcs_.Hash(), ghostHash_, token_};
        // Remembered so that SendUpdate sends the hash again only if it changes after this
        // request.
        c.sentGhostHash = ghostHash_;
        driver_.Send(c.link, NetworkChannel::ReliableOrdered, request.Encode());
        return;
    }
    Connection* const known = ByLink(event.link);
    if (known == nullptr) return;
    Connection& c = *known;
    if (event.type == TransportEvent::Type::Disconnected) {
        c.state = ConnectionState::State::Disconnected;
        c.reason = event.reason;
        WriteState(c);
        if (!c.entity.IsNull()) {
            Log::Info("[Net] {0}: connection {1} ended ({2})", world_.Name(), c.networkId, ToString(event.reason));
            if (world_.Exists(c.entity)) commands.DestroyEntity(c.entity);
        }
        Forget(event.link);
        return;
    }
    HandleData(c, event, commands);
}

// Called on the driver's jobs, so it touches nothing but the connection of the event's link and
// neither logs nor counts. Whatever it declines, malformed packets included, comes back through
// HandleEvent on the calling thread. Commands that follow a handshake in the same poll are
// declined too, as the state only becomes Connected there.
bool NetworkStream::QueueInParallel(const TransportEvent& event) const {
    const auto data = event.data;
    if (event.channel != NetworkChannel::Unsequenced || data.empty() || data.size() > NetworkProtocol::MaxPacketSize)
        return false;
    Connection* const c = ByLink(event.link);
    if (c == nullptr || c->state != ConnectionState::State::Connected) return false;
    const auto type = static_cast<NetworkMessageType>(data[0]);
    if (type == NetworkMessageType::Commands) {
        c->commandPackets.Push(data);
        return true;
    }
    if (type == NetworkMessageType::SnapshotAck) {
        c->snapshotAckPackets.Push(data);
        return true;
    }
    return false;
}

// Counts a bad message and closes the connection once the count passes the limit: with the default
// of 8, the ninth closes it. A negative limit counts as 0, so the first one does. The state test
// makes the closing happen once, although a single RPC packet can report several faults.
void NetworkStream::OnMalformed(Connection& c, const char* what) {
    ++c.malformed;
    if (!c.malformedLogged) {
        c.malformedLogged = true;
        Log::Warning("[Net] {0}: dropped a malformed {1} message from connection {2}", world_.Name(), what, c.networkId);
    }
    if (c.malformed > static_cast<uint32_t>(std::max(0, driver_.Settings().malformedMessageLimit)) &&
        c.state != ConnectionState::State::Disconnected) {
        Log::Error("[Net] {0}: closing connection {1} after {2} malformed messages", world_.Name(), c.networkId,
                   c.malformed);
        // The entity goes at the next receive step, when the link is found closed.
        driver_.Disconnect(c.link, NetworkStreamDisconnectReason::ProtocolError);
        c.state = ConnectionState::State::Disconnected;
        c.reason = NetworkStreamDisconnectReason::ProtocolError;
        // Perhaps called from inside a query iteration: no structural change here; the entity
        // goes at the next receive step.
        c.closeRequested = true;
        WriteState(c);
    }
}

// Sorts a packet by channel, then by how far the connection has come. On the reliable channel a
// server accepts nothing but a handshake until the client is admitted, and a client nothing but
// the answer to its own. Several branches may erase or close c, so each returns straight after its
// handler.
void NetworkStream::HandleData(Connection& c, const TransportEvent& event, EntityCommandBuffer& commands) {
    const auto data = event.data;
    if (data.empty() || data.size() > NetworkProtocol::MaxPacketSize) return OnMalformed(c, "oversized or empty");
    // A connection closed earlier in this same poll stays in the list until the next receive step;
    // its remaining packets are ignored.
    if (c.state == ConnectionState::State::Disconnected) return;
    const auto type = static_cast<NetworkMessageType>(data[0]);
    const bool reliable = event.channel == NetworkChannel::ReliableOrdered;
    const bool connected = c.state == ConnectionState::State::Connected;

    if (reliable) {
        if (isServer_ && !connected) {
            if (type != NetworkMessageType::Handshake) return Refuse(c, NetworkStreamDisconnectReason::ProtocolError);
            return HandleHandshake(c, data);
        }
        if (!isServer_ && !connected) {
            if (type == NetworkMessageType::HandshakeAccept) return HandleAccept(c, data);
            if (type == NetworkMessageType::HandshakeRefuse) {
                const auto refuse = HandshakeRefuse::Decode(data);
                Log::Error("[Net] {0}: the server refused the connection ({1})", world_.Name(),
                           refuse ? ToString(refuse->reason) : "malformed refusal");
                // Only logged: the server closes the link right after its refusal, and the
                // Disconnected event then ends this connection.
                return;
            }
            return OnMalformed(c, "handshake");
        }
        if (type == NetworkMessageType::Rpc) return HandleRpc(c, data, commands);
        if (isServer_ && type == NetworkMessageType::GhostCollection) return HandleGhostCollection(c, data);
        return OnMalformed(c, "reliable");
    }

    // Unsequenced packets can overtake the reliable handshake, so an early one is no fault of the
    // sender; it is dropped without being counted as malformed.
    if (!connected) return;
    if (isServer_ && type == NetworkMessageType::Commands) {
        // Reached when Poll had too few events to use jobs, or when an earlier event of the link
        // was declined. Otherwise QueueInParallel has already taken the packet.
        c.commandPackets.Push(data);
        return;
    }
    if (isServer_ && type == NetworkMessageType::SnapshotAck) {
        c.snapshotAckPackets.Push(data);
        return;
    }
    if (!isServer_ && type == NetworkMessageType::ServerTime) return HandleServerTime(c, data);
    if (!isServer_ && type == NetworkMessageType::Snapshot) {
        c.snapshotPackets.Push(data);
        return;
    }
    OnMalformed(c, "unsequenced");
}

// Meant for links without an entity: HandleHandshake makes its checks before it creates one, so
// there is no state to write and nothing to destroy.
void NetworkStream::Refuse(Connection& c, NetworkStreamDisconnectReason reason) {
    driver_.Send(c.link, NetworkChannel::ReliableOrdered, HandshakeRefuse{reason}.Encode());
    driver_.Disconnect(c.link, reason);
    c.state = ConnectionState::State::Disconnected;
    c.reason = reason;
    // Not yet an entity: nothing to keep, so forget the link at once. Refuse is only ever the
    // last thing done with c.
    Forget(c.link);
}

// A client only stores the hash, and its next SendUpdate passes it on. A server checks each
// connection again; CheckGhostCollection marks connections for closing but erases none, so the
// loop stays valid.
void NetworkStream::SetGhostCollectionHash(uint64_t hash) {
    if (hash == ghostHash_) return;
    ghostHash_ = hash;
    if (!isServer_) return;
    for (auto& c : connections_) CheckGhostCollection(*c);
}

// One type byte and eight hash bytes, lowest first: 34 12 followed by six zero bytes gives 0x1234.
void NetworkStream::HandleGhostCollection(Connection& c, std::span<const uint8_t> data) {
    if (data.size() != 9) return OnMalformed(c, "ghost collection");
    uint64_t hash = 0;
    for (size_t i = 0; i < 8; ++i) hash |= uint64_t{data[1 + i]} << (8 * i);
    c.peerGhostHash = hash;
    CheckGhostCollection(c);
}

// A hash of 0 on either side means not known yet and is no mismatch. The check runs again whenever
// either side's hash arrives or changes, so a difference shows once both are known.
void NetworkStream::CheckGhostCollection(Connection& c) {
    if (c.state != ConnectionState::State::Connected || c.peerGhostHash == 0 || ghostHash_ == 0 ||
        c.peerGhostHash == ghostHash_)
        return;
    Log::Error("[Net] {0}: closing connection {1}: its ghost collection differs from ours (hash {2:016x}, ours {3:016x})",
               world_.Name(), c.networkId, c.peerGhostHash, ghostHash_);
    driver_.Disconnect(c.link, NetworkStreamDisconnectReason::BadProtocolVersion);
    c.state = ConnectionState::State::Disconnected;
    c.reason = NetworkStreamDisconnectReason::BadProtocolVersion;
    c.closeRequested = true;
    WriteState(c);
}

void NetworkStream::HandleHandshake(Connection& c, std::span<const uint8_t> data) {
    const Endpoint from = driver_.RemoteEndpoint(c.link);
    const auto request = HandshakeRequest::Decode(data);
    if (!request) {
        Log::Error("[Net] {0}: refused {1}: malformed handshake", world_.Name(), from.ToString());
        return Refuse(c, NetworkStreamDisconnectReason::ProtocolError);
    }
    if (request->protocolVersion != NetworkProtocol::Version) {
        Log::Error("[Net] {0}: refused {1}: protocol version {2}, expected {3}", world_.Name(), from.ToString(),
                   request->protocolVersion, NetworkProtocol::Version);
        return Refuse(c, NetworkStreamDisconnectReason::BadProtocolVersion);
    }
    if (request->rpcCollectionHash != rpcs_.Hash()) {
        Log::Error("[Net] {0}: refused {1}: its RPC collection differs from ours (hash {2:016x}, ours {3:016x})",
                   world_.Name(), from.ToString(), request->rpcCollectionHash, rpcs_.Hash());
        return Refuse(c, NetworkStreamDisconnectReason::BadProtocolVersion);
    }
    if (request->ghostCollectionHash != 0 && ghostHash_ != 0 && request->ghostCollectionHash != ghostHash_) {
        Log::Error("[Net] {0}: refused {1}: its ghost collection differs from ours (hash {2:016x}, ours {3:016x})",
                   world_.Name(), from.ToString(), request->ghostCollectionHash, ghostHash_);
        return Refuse(c, NetworkStreamDisconnectReason::BadProtocolVersion);
    }
    ConnectToken token;
    if (tokensRequired_ && !verifier_) {
        Log::Error("[Net] {0}: refused {1}: connect tokens are required and the key is not known yet", world_.Name(),
                   from.ToString());
        return Refuse(c, NetworkStreamDisconnectReason::AuthenticationFailure);
    }
    if (verifier_) {
        // Last of the checks, as the verifier remembers the nonces of used tokens: a client
        // refused over its version or a hash never gets as far as presenting its token.
        const ConnectTokenError error = verifier_->Verify(request->token, UnixNow(), &token);
        if (error != ConnectTokenError::None) {
            Log::Error("[Net] {0}: refused {1}: connect token {2}", world_.Name(), from.ToString(), ToString(error));
            return Refuse(c, NetworkStreamDisconnectReason::AuthenticationFailure);
        }
    }

    c.peerGhostHash = request->ghostCollectionHash;
    c.networkId = NextNetworkId();
    c.state = ConnectionState::State::Connected;
    // Created at once rather than through the command buffer, because RPCs later in the same poll
    // are handed this entity as their source.
    c.entity = world_.CreateEntity();
    world_.AddComponent(c.entity, NetworkStreamConnection{c.link});
    world_.AddComponent(c.entity, NetworkId{c.networkId});
    world_.AddComponent(c.entity, NetworkSnapshotAck{});
    world_.AddComponent(c.entity, CommandTarget{});
    if (verifier_) world_.AddComponent(c.entity, ConnectionPlayerId{FixedString64Bytes(token.playerId)});

    const ClientServerTickRate rate = ClientServerTickRate::Resolved(world_);
    NetworkTime time;
    // Without a NetworkTime in the world the tick keeps its default value; the client starts its
    // clock from the accept message only if the tick in it is valid.
    world_.TryGetSingleton(time);
    const HandshakeAccept accept{c.networkId, time.ServerTick, static_cast<uint16_t>(rate.SimulationTickRate),
                                 static_cast<uint16_t>(rate.NetworkTickRate),
                                 static_cast<uint8_t>(rate.PredictedFixedStepSimulationTickRatio)};
    // Without this the driver would go on counting the link as half-open and drop it after
    // halfOpenTimeoutMs.
    driver_.MarkAdmitted(c.link);
    driver_.Send(c.link, NetworkChannel::ReliableOrdered, accept.Encode());
    Log::Info("[Net] {0}: accepted {1} as network id {2}", world_.Name(), from.ToString(), c.networkId);
}

void NetworkStream::HandleAccept(Connection& c, std::span<const uint8_t> data) {
    const auto accept = HandshakeAccept::Decode(data);
    if (!accept) return OnMalformed(c, "handshake accept");
    c.networkId = accept->networkId;
    c.state = ConnectionState::State::Connected;
    if (world_.Exists(c.entity)) world_.AddComponent(c.entity, NetworkId{c.networkId});

    // The server's rates rule: the client simulates the ticks the server will receive.
    ClientServerTickRate rate = ClientServerTickRate::Resolved(world_);
    rate.SimulationTickRate = accept->simulationTickRate;
    rate.NetworkTickRate = accept->networkTickRate;
    rate.PredictedFixedStepSimulationTickRatio = accept->fixedStepRatio;
    rate.ResolveDefaults();
    if (world_.HasSingleton<ClientServerTickRate>()) {
        world_.SetSingleton(rate);
    } else {
        world_.AddComponent(world_.CreateEntity(), rate);
    }
    // With no valid tick the clock stays unstarted, and the first server time message starts it,
    // whatever its tick. Only here is predictedTick set, to the server's own tick.
    if (accept->serverTick.IsValid()) {
        clock_.started = true;
        clock_.lastServerTick = accept->serverTick;
        clock_.lastServerTickAt = Now();
        clock_.predictedTick = accept->serverTick.TickIndexForValidTick();
    }
    Log::Info("[Net] {0}: connected as network id {1}", world_.Name(), c.networkId);
}

// Counts the RPC before judging it, so ones of unknown type use up the allowance too. With the
// defaults, the 65th RPC in one update or the 241st in one window closes the connection. A window
// begun at 10.0 s lasts until the first RPC at 11.0 s or later.
bool NetworkStream::AdmitIncomingRpc(Connection& c) {
    // A client takes what its server sends; the server bounds what every client may make it do.
    if (!isServer_) return true;
    const NetworkSettings& settings = driver_.Settings();
    if (Now() - c.rpcWindowStart >= 1.0) {
        c.rpcWindowStart = Now();
        c.rpcsThisSecond = 0;
    }
    ++c.rpcsThisUpdate;
    ++c.rpcsThisSecond;
    if (c.rpcsThisUpdate <= settings.maxIncomingRpcsPerUpdate && c.rpcsThisSecond <= settings.maxIncomingRpcsPerSecond)
        return true;
    Log::Error("[Net] {0}: closing connection {1}: more than {2} RPCs in one update or {3} in one second",
               world_.Name(), c.networkId, settings.maxIncomingRpcsPerUpdate, settings.maxIncomingRpcsPerSecond);
    driver_.Disconnect(c.link, NetworkStreamDisconnectReason::InvalidRpc);
    c.state = ConnectionState::State::Disconnected;
    c.reason = NetworkStreamDisconnectReason::InvalidRpc;
    c.closeRequested = true;
    WriteState(c);
    return false;
}

// One packet carries as many frames as QueueRpc batched into it. An unknown type or a bad payload
// costs only its own frame, while broken framing ends the loop, with the frames before it already
// carried out. The effects go into the command buffer, so systems see them after Playback.
void NetworkStream::HandleRpc(Connection& c, std::span<const uint8_t> data, EntityCommandBuffer& commands) {
    RpcFrameReader reader(data);
    RpcFrame frame;
    while (reader.Next(frame)) {
        if (!AdmitIncomingRpc(c)) return;
        const RpcCollection::Entry* entry = rpcs_.Get(frame.rpcIndex);
        if (entry == nullptr) {
            OnMalformed(c, "RPC (unknown type)");
            continue;
        }
        DataStreamReader payload(frame.payload);
        if (!entry->execute(payload, commands, c.entity)) OnMalformed(c, "RPC payload");
    }
    if (reader.IsMalformed()) OnMalformed(c, "RPC framing");
}

void NetworkStream::HandleServerTime(Connection& c, std::span<const uint8_t> data) {
    const auto message = ServerTimeMessage::Decode(data);
    if (!message) return OnMalformed(c, "server time");
    // Unsequenced: an older message arriving late says nothing new.
    if (clock_.started && !message->serverTick.IsNewerThan(clock_.lastServerTick)) return;
    clock_.started = true;
    clock_.lastServerTick = message->serverTick;
    clock_.lastServerTickAt = Now();
    clock_.commandAge = message->commandAge;
}

int32_t NetworkStream::NextNetworkId() {
    // The smallest id that no connection and no entity holds. Of n ids in use, one of 1..n+1 is
    // free, so a flag per id up to there is enough (a whole server's connections arrive at once,
    // each asking this).
    const EntityQuery ids = world_.Query<const NetworkId>();
    // With four connections holding 1, 2, 4 and none yet, and three entities with ids, the limit
    // is 4 + 3 + 1 = 8 and the search stops at 3. At most limit - 1 flags can be set, so it always
    // ends within the vector.
    const size_t limit = connections_.size() + static_cast<size_t>(ids.CalculateEntityCount()) + 1;
    std::vector<bool> used(limit + 1, false);
    const auto mark = [&](int32_t id) {
        // Larger ids are ignored, since the answer can never lie beyond the limit; so is 0, which
        // stands for no id.
        if (id > 0 && static_cast<size_t>(id) <= limit) used[static_cast<size_t>(id)] = true;
    };
    for (const auto& c : connections_) mark(c->networkId);
    // Entities are asked as well as connections: one closed in this update keeps its id until
    // Playback, although its connection may already be forgotten.
    ids.ForEach([&](const NetworkId& id) { mark(id.Value); });
    int32_t id = 1;
    while (used[static_cast<size_t>(id)]) ++id;
    return id;
}

// Takes RPCs before the handshake is done too; they wait in rpcOut until the first SendUpdate in
// which the connection is Connected. False means the RPC was dropped, not put off.
bool NetworkStream::QueueRpc(Connection& c, uint16_t rpcIndex, std::span<const uint8_t> payload) {
    if (c.state != ConnectionState::State::Connected && c.state != ConnectionState::State::Handshake &&
        c.state != ConnectionState::State::Connecting)
        return false;
    // The limit is on messages, not packets or bytes, and rpcQueued starts again from 0 when
    // SendUpdate empties the queue.
    if (c.rpcQueued >= driver_.Settings().sendQueueCapacity) {
        ++c.rpcOverflows;
        if (!c.overflowLogged) {
            c.overflowLogged = true;
            Log::Error("[Net] {0}: the RPC queue of connection {1} is full ({2} messages); dropping RPCs",
                       world_.Name(), c.networkId, c.rpcQueued);
        }
        return false;
    }
    if (payload.size() > RpcFrame::MaxPayloadSize) {
        Log::Error("[Net] {0}: an RPC payload of {1} bytes is too large to send", world_.Name(), payload.size());
        return false;
    }
    // Batched by bytes: a packet never grows past what the other end accepts.
    if (c.rpcOut.empty() || c.rpcOut.back().size() + RpcFrame::HeaderSize + payload.size() > NetworkProtocol::MaxPacketSize)
        c.rpcOut.emplace_back();
    // The last packet now has room. With 65000 bytes in it, a frame of 600 bytes, header included,
    // would have passed the limit of 65536 and so begins a new packet.
    RpcFrame::Append(c.rpcOut.back(), rpcIndex, payload);
    ++c.rpcQueued;
    return true;
}

bool NetworkStream::SendUnreliable(Connection& c, std::span<const uint8_t> packet) {
    // The other end ignores unsequenced packets until it is connected, so nothing is sent earlier.
    if (c.state != ConnectionState::State::Connected) return false;
    return driver_.Send(c.link, NetworkChannel::Unsequenced, packet);
}

// The ghost hash goes ahead of the RPCs on the same ordered channel, so the server compares
// collections before it handles RPCs sent after the change.
void NetworkStream::SendUpdate(NetworkTick serverTick) {
    if (!isServer_) {
        for (auto& c : connections_) {
            if (c->state != ConnectionState::State::Connected || c->sentGhostHash == ghostHash_) continue;
            std::vector<uint8_t> message{static_cast<uint8_t>(NetworkMessageType::GhostCollection)};
            // Lowest byte first, as HandleGhostCollection puts it together.
            for (size_t i = 0; i < 8; ++i) message.push_back(static_cast<uint8_t>(ghostHash_ >> (8 * i)));
            driver_.Send(c->link, NetworkChannel::ReliableOrdered, message);
            c->sentGhostHash = ghostHash_;
        }
    }
    for (auto& c : connections_) {
        if (c->state != ConnectionState::State::Connected || c->rpcOut.empty()) continue;
        for (const std::vector<uint8_t>& packet : c->rpcOut) driver_.Send(c->link, NetworkChannel::ReliableOrdered, packet);
        c->rpcOut.clear();
        // Has to be reset together with rpcOut; otherwise messages already sent would go on
        // counting against the queue's capacity.
        c->rpcQueued = 0;
    }
    if (isServer_ && networkTickDue_ && serverTick.IsValid()) {
        // One batch for every connection: the transport queues each host's share on its own job.
        size_t count = 0;
        for (const auto& c : connections_)
            if (c->state == ConnectionState::State::Connected) ++count;
        // Sized in full before any span is taken: growing it inside the loop could move the
        // storage and leave the earlier sends pointing at freed memory.
        timeBytes_.resize(count * ServerTimeMessage::Size);
        timeSends_.clear();
        for (const auto& c : connections_) {
            if (c->state != ConnectionState::State::Connected) continue;
            // timeSends_.size() is the number of messages written so far, so the third connected
            // one starts at 2 * Size. Counting sends rather than connections leaves no gaps for
            // those still in their handshake.
            const std::span<uint8_t> bytes(timeBytes_.data() + timeSends_.size() * ServerTimeMessage::Size,
                                           ServerTimeMessage::Size);
            ServerTimeMessage{serverTick, c->newestCommandTick, c->commandAge}.EncodeInto(bytes);
            timeSends_.push_back({c->link, bytes, false});
        }
        driver_.SendUnsequenced(timeSends_);
    }
    networkTickDue_ = false;
    // Done on every update, not only when a network tick is due, so that RPCs and packets queued
    // since the last flush do not wait for one. With I/O threads it also hands the hosts back to
    // them until the next Poll.
    driver_.Flush();
}

}  // namespace bm
