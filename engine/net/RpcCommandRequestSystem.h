// The generic RPC send system of one RPC type: registers the type with the world's RPC collection
// when created, and each update turns every (payload, SendRpcCommandRequest) entity into a frame
// on its target connection's reliable queue (every connection when the target is Null on a
// server, the server on a client) and destroys the entity.
#pragma once

#include "engine/core/Log.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkStreamReceiveSystem.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/RpcCommandRequestSystemGroup.h"
#include "engine/net/RpcCollection.h"
#include "engine/net/RpcFrame.h"

#include <array>

namespace bm {

template <typename T, typename Serializer>
    requires RpcSerializer<Serializer, T>
class RpcCommandRequestSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<RpcCommandRequestSystemGroup>().CreateAfter<NetworkStreamReceiveSystem>().RunsIn(kNetWorlds);
    }

    void OnCreate() override {
        World& world = GetWorld();
        NetworkStreamDriver driver;
        if (!world.TryGetSingleton(driver) || !driver.Stream) {
            Log::Error("[Net] {0}: RPC {1} registered before the network stream exists", world.Name(), TypeInfoOf<T>().Name);
            return;
        }
        index_ = driver.Stream->Rpcs().template Register<T, Serializer>();
        query_ = world.template Query<const T, const SendRpcCommandRequest>();
        RequireForUpdate(query_);
    }

    void OnUpdate() override {
        World& world = GetWorld();
        NetworkStream& stream = *world.GetSingleton<NetworkStreamDriver>().Stream;
        EntityCommandBuffer commands;
        std::array<uint8_t, RpcFrame::MaxPayloadSize> buffer;
        for (const Entity e : query_.ToEntityArray()) {
            DataStreamWriter writer(buffer);
            if constexpr (IsTagType<T>) {
                Serializer::Serialize(writer, RpcSerializerState{}, T{});
            } else {
                Serializer::Serialize(writer, RpcSerializerState{}, world.template GetComponent<T>(e));
            }
            const Entity target = world.template GetComponent<SendRpcCommandRequest>(e).TargetConnection;
            if (writer.HasFailedWrites()) {
                Log::Error("[Net] {0}: RPC {1} does not fit a message; dropped", world.Name(), TypeInfoOf<T>().Name);
            } else if (target.IsNull()) {
                if (stream.IsServer()) {
                    stream.ForEachConnected([&](NetworkStream::Connection& c) { stream.QueueRpc(c, index_, writer.AsSpan()); });
                } else if (NetworkStream::Connection* c = ClientTarget(stream)) {
                    stream.QueueRpc(*c, index_, writer.AsSpan());
                }
            } else if (NetworkStream::Connection* c = stream.Find(target)) {
                stream.QueueRpc(*c, index_, writer.AsSpan());
            } else {
                // A fake connection (bot) or one that is gone: nothing to send to.
                Log::Warning("[Net] {0}: RPC {1} to {2}, which is not a live connection; dropped", world.Name(),
                             TypeInfoOf<T>().Name, target);
            }
            commands.DestroyEntity(e);
        }
        commands.Playback(world);
    }

private:
    static NetworkStream::Connection* ClientTarget(NetworkStream& stream) {
        if (NetworkStream::Connection* c = stream.ClientConnection()) return c;
        Log::Warning("[Net] {0}: RPC {1} sent before the connection is up; dropped", stream.GetWorld().Name(),
                     TypeInfoOf<T>().Name);
        return nullptr;
    }

    uint16_t index_ = 0;
    EntityQuery query_;
};

}  // namespace bm
